// SPDX-License-Identifier: GPL-3.0-or-later
// cardomine-tool adopt: an old card file brought in from a folder elsewhere or from a
// copy that broke its seal, refused whole when malformed, crash-safe, and never beside
// the program.
#include "interchange/cardfileid.h"
#include "tests/support/crashat.h"
#include "tests/support/loadedwindow.h"
#include "tests/tool/toolfixture.h"
#include "tool/adopt.h"
#include "tool/folderlock.h"

#include "datastore/contactphotos.h"
#include "datastore/notesfile.h"
#include "datastore/pendingwork.h"
#include "datastore/recovered.h"
#include "datastore/repairplan.h"
#include "mainwindow/frmwork.h"
#include "platform/drive.h"
#include "platform/faults.h"
#include "platform/instancelock.h"
#include "platform/scriptedmessages.h"
#include "platform/textcodec.h"
#include "startup/mainwindowload.h"
#include "startup/programstart.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace cardomine;
using namespace cardomine::testing;
using namespace Qt::StringLiterals;
namespace files = cardomine::platform::files;
namespace faults = cardomine::platform::faults;

namespace {

QByteArray oldRecord(int id, int storedAs = 0)
{
    ContactRecord r;
    r.FirstName = u"Old%1"_s.arg(id);
    r.LastName = u"Müller%1"_s.arg(id);
    r.Company = u"Firm %1"_s.arg(id);
    r.ContactID = QString::number(storedAs ? storedAs : id);
    r.HomePhone = u"555.000.%1"_s.arg(id, 4, 10, QLatin1Char('0'));
    r.DataType = u"Contacts"_s;
    return r.toRandomBytes();
}

QByteArray oldIndex(int count, char form = 'R')
{
    return "Num_Of_Types=1\r\nData_Type=Contacts\r\nNum_Of_Records=" + QByteArray::number(count) +
           "\r\nFile_Type=" + form + "\r\n";
}

QByteArray randomData(int records)
{
    QByteArray data;
    for (int i = 1; i <= records; ++i)
        data += oldRecord(i);
    return data;
}

QByteArray sequentialData(int records)
{
    QByteArray data;
    for (int i = 1; i <= records; ++i) {
        ContactRecord r;
        r.setFromRandomBytes(oldRecord(i));
        data += platform::text::joinLines(r.toSequentialLines());
    }
    return data;
}

QByteArray oldNotes(int id)
{
    return "Notes kept since 1999 for " + QByteArray::number(id) + "\r\nsecond line\r\n";
}

// A contact's photo as import keeps it, and its file's name.
QByteArray oldPhoto(int id)
{
    return "\xFF\xD8\xFF\xE0 JFIF photo of " + QByteArray::number(id) + QByteArray(3, '\0');
}

QString photoName(int id)
{
    return photos::fileName(id, photos::valueName(u"photo"_s, oldPhoto(id), u"jpeg"_s));
}

void writeNative(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

QByteArray readNative(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The names, modes and bytes of everything under a folder.
QStringList snapshot(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.append(u"%1 %2 %3"_s.arg(path.mid(root.size()))
                       .arg(int(QFile::permissions(path)), 0, 16)
                       .arg(QString::fromLatin1(readNative(path).toHex())));
    }
    out.sort();
    return out;
}

// An old data folder elsewhere: three random-form contacts, notes for 1 and 3.
struct OldFolder
{
    QTemporaryDir dir;
    QString dataName = u"Cardomine.Dat"_s;
    QString indexName = u"Index.tbl"_s;
    QString notesName = u"Contact Notes"_s;
    QString photosName = u"Contact Photos"_s;

    QString path() const { return dir.path() + u"/Pelvarin"_s; }
    QString file(const QString &name) const { return path() + u'/' + name; }
    QString notes(int id) const { return file(notesName + u'/' + QString::number(id) + u".txt"_s); }

    void write(const QByteArray &data, const QByteArray &index)
    {
        writeNative(file(dataName), data);
        writeNative(file(indexName), index);
        writeNative(notes(1), oldNotes(1));
        writeNative(notes(3), oldNotes(3));
        writeNative(file(photosName + u'/' + photoName(3)), oldPhoto(3));
    }
};

// A card file the program made and sealed: two contacts with notes.
void sealedCardInPlace(const TempDrive &drive)
{
    files::createFolder(u"c:\\Program Files"_s);
    files::createFolder(paths::DataFolder);
    drive.writeFile(paths::DataFile, oldRecord(1) + oldRecord(2));
    drive.writeFile(paths::IndexFile, oldIndex(2));
    drive.writeFile(notes::pathFor(1), "In place: one\r\n");
    drive.writeFile(notes::pathFor(2), "In place: two\r\n");
    files::createFolder(paths::PhotosFolder);
    drive.writeFile(paths::PhotosFolder + u'\\' + photoName(2), oldPhoto(2));
    files::setAttributes(paths::DataFile, 7);
    files::setAttributes(paths::IndexFile, 5);
}

// What the repair plan foretells the next start changes, step by step.
QStringList startChanges()
{
    QStringList steps;
    for (const repairplan::Step &step :
         repairplan::plan(repairplan::observeFolder()).visibleSteps())
        steps.append(repairplan::describe(step));
    return steps;
}

// The message titles of a real start after the two About boxes, or "did not start".
QStringList startTitles()
{
    platform::forgetNames();
    CurrentRecord = ContactRecord();
    const testing::StartSeen seen = testing::startOnce();
    QStringList titles;
    for (const platform::MessageBox &box : seen.shown)
        titles.append(box.title);
    if (!seen.ready)
        titles.append(u"did not start"_s);
    return titles.mid(2);
}

// Files in Recovered/ whose name starts with `name`, by content.
QList<QByteArray> recoveredCopies(const QString &name)
{
    QList<QByteArray> copies;
    const QDir folder(QFile::decodeName(platform::resolvePath(paths::RecoveredFolder).native));
    for (const QString &entry : folder.entryList({name + u".*"_s}, QDir::Files))
        copies.append(readNative(folder.filePath(entry)));
    return copies;
}

} // namespace

class TestToolAdopt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_drive = std::make_unique<TempDrive>();
        QVERIFY2(m_drive->isValid(), qPrintable(m_drive->errorString()));
        platform::forgetNames();
    }
    void cleanup()
    {
        faults::reset();
        m_drive.reset();
    }

    void adoptsFolder_data();
    void adoptsFolder();
    void refusesMalformed_data();
    void refusesMalformed();
    void dryRunChangesNothing_data();
    void dryRunChangesNothing();
    void neverBesideTheProgram();
    void killAtEachStep_data();
    void killAtEachStep();

private:
    std::unique_ptr<TempDrive> m_drive;
};

void TestToolAdopt::adoptsFolder_data()
{
    QTest::addColumn<bool>("upperCase");
    QTest::addColumn<QChar>("form");
    QTest::addColumn<bool>("cardInPlace");
    QTest::newRow("upper-case names, random form, over a sealed card file")
        << true << QChar(u'R') << true;
    QTest::newRow("sequential form, onto a drive never started") << false << QChar(u'S') << false;
}

void TestToolAdopt::adoptsFolder()
{
    QFETCH(bool, upperCase);
    QFETCH(QChar, form);
    QFETCH(bool, cardInPlace);
    OldFolder old;
    if (upperCase) {
        old.dataName = u"CARDOMINE.DAT"_s;
        old.indexName = u"INDEX.TBL"_s;
        old.notesName = u"CONTACT NOTES"_s;
        old.photosName = u"CONTACT PHOTOS"_s;
    }
    const QByteArray data = form == u'S' ? sequentialData(3) : randomData(3);
    const QByteArray index = oldIndex(3, char(form.unicode()));
    old.write(data, index);
    const QByteArray id = "0f5c3b64-9a7e-4d0e-8a57-3c1e2b8d9f10\r\n";
    writeNative(old.file(upperCase ? u"CARDOMINE.ID"_s : u"Cardomine.id"_s), id);
    if (cardInPlace)
        sealedCardInPlace(*m_drive);
    const QStringList source = snapshot(old.path());

    const ToolRun run = runTool(*m_drive, {u"adopt"_s, old.path()});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.contains("records 1 to 3"), run.out.constData());

    QCOMPARE(m_drive->readFile(paths::DataFile), data);
    QCOMPARE(m_drive->readFile(paths::IndexFile), index);
    QCOMPARE(files::attributes(paths::DataFile), 7);
    QCOMPARE(files::attributes(paths::IndexFile), 5);
    QCOMPARE(m_drive->readFile(notes::pathFor(1)), oldNotes(1));
    QCOMPARE(m_drive->readFile(notes::pathFor(3)), oldNotes(3));
    // Notes 2 of the card file that was in place must not pass as the adopted 2's.
    QVERIFY(!files::fileExists(notes::pathFor(2)));
    QCOMPARE(m_drive->readFile(paths::PhotosFolder + u'\\' + photoName(3)), oldPhoto(3));
    QCOMPARE(photos::contactFiles(), QStringList{photoName(3)});
    QCOMPARE(m_drive->readFile(interchange::cardFileIdPath()), id);
    QCOMPARE(snapshot(old.path()), source);
    if (cardInPlace) {
        QCOMPARE(recoveredCopies(u"Cardomine.Dat"_s),
                 QList<QByteArray>{oldRecord(1) + oldRecord(2)});
        QCOMPARE(recoveredCopies(u"Index.tbl"_s), QList<QByteArray>{oldIndex(2)});
        QCOMPARE(recoveredCopies(u"2.txt"_s), QList<QByteArray>{"In place: two\r\n"});
        QCOMPARE(recoveredCopies(photoName(2)), QList<QByteArray>{oldPhoto(2)});
    }

    QCOMPARE(startChanges(), QStringList());
    QCOMPARE(startTitles(), QStringList());
    QCOMPARE(CurrentRecord.toRandomBytes().left(157), oldRecord(1).left(157));
}

void TestToolAdopt::refusesMalformed_data()
{
    QTest::addColumn<QString>("fileName"); // the file the message must name
    QTest::addColumn<QString>("fault");    // words of the fault
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<QString>("extraFile"); // written into the old folder too
    const QByteArray data = randomData(3);
    const QByteArray index = oldIndex(3);
    QTest::newRow("types line not a digit") << u"Index.tbl"_s << u"line 1"_s << data
                                            << QByteArray(index).replace("=1", "=x") << QString();
    QTest::newRow("no file-type line") << u"Index.tbl"_s << u"it has 3 lines"_s << data
                                       << index.left(index.indexOf("File_Type")) << QString();
    QTest::newRow("type name ending in S taken for the file type")
        << u"Index.tbl"_s << u"upper-case S"_s << data
        << QByteArray(index).replace("Contacts", "CONTACTS") << QString();
    QTest::newRow("count not a number")
        << u"Index.tbl"_s << u"line 3"_s << data
        << QByteArray(index).replace("Records=3", "Records=three") << QString();
    QTest::newRow("count above 32767")
        << u"Index.tbl"_s << u"32767"_s << data
        << QByteArray(index).replace("Records=3", "Records=40000") << QString();
    QTest::newRow("count above the records present")
        << u"Index.tbl"_s << u"above the 3 records"_s << data << oldIndex(4) << QString();
    QTest::newRow("lines ending in LF alone")
        << u"Index.tbl"_s << u"lone CR or LF"_s << data << QByteArray(index).replace("\r\n", "\n")
        << QString();
    QTest::newRow("a record cut short") << u"Cardomine.Dat"_s << u"10 bytes over"_s
                                        << data + QByteArray(10, ' ') << index << QString();
    QTest::newRow("a record under the wrong number")
        << u"Cardomine.Dat"_s << u"record 2 is stored under the number \"7\""_s
        << oldRecord(1) + oldRecord(2, 7) + oldRecord(3) << index << QString();
    QTest::newRow("sequential, not whole twelve-line records")
        << u"Cardomine.Dat"_s << u"1 lines over"_s << sequentialData(3) + "stray\r\n"
        << oldIndex(3, 'S') << QString();
    QTest::newRow("a notes file with no record")
        << u"9.txt"_s << u"no record"_s << data << index << u"Contact Notes/9.txt"_s;
    QTest::newRow("two index files in different letter case")
        << u"Pelvarin"_s << u"INDEX.TBL"_s << data << index << u"INDEX.TBL"_s;
    QTest::newRow("no data file") << u"Pelvarin"_s << u"no Cardomine.Dat"_s << QByteArray() << index
                                  << QString();
    // A folder from elsewhere is read only from its own files, and only what a card file
    // can hold: a link (to a private key, say) or a huge notes file is refused unread.
    QTest::newRow("a notes file that is a link")
        << u"2.txt"_s << u"symbolic link"_s << data << index << u"link:Contact Notes/2.txt"_s;
    QTest::newRow("a notes file over the notes limit")
        << u"2.txt"_s << u"more than the"_s << data << index << u"big:Contact Notes/2.txt"_s;
    QTest::newRow("a photo file that is a link")
        << photoName(2) << u"symbolic link"_s << data << index
        << u"link:Contact Photos/"_s + photoName(2);
    QTest::newRow("a photo file over the photo limit")
        << photoName(2) << u"a photo file may hold"_s << data << index
        << u"huge:Contact Photos/"_s + photoName(2);
    QTest::newRow("a photo file with no record")
        << photoName(9) << u"no record"_s << data << index << u"Contact Photos/"_s + photoName(9);
}

void TestToolAdopt::refusesMalformed()
{
    QFETCH(QString, fileName);
    QFETCH(QString, fault);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, index);
    QFETCH(QString, extraFile);
    OldFolder old;
    old.write(data, index);
    if (data.isEmpty())
        QVERIFY(QFile::remove(old.file(old.dataName)));
    if (extraFile.startsWith(u"link:"_s)) {
        const QString key = old.dir.filePath(u"id_rsa"_s);
        writeNative(key, "-----BEGIN OPENSSH PRIVATE KEY-----\r\n");
        QVERIFY(QFile::link(key, old.file(extraFile.mid(5))));
    } else if (extraFile.startsWith(u"huge:"_s)) {
        writeNative(old.file(extraFile.mid(5)), QByteArray());
        QVERIFY(QFile::resize(old.file(extraFile.mid(5)), photos::FileLimit + 1));
    } else if (extraFile.startsWith(u"big:"_s)) {
        writeNative(old.file(extraFile.mid(4)), QByteArray());
        QVERIFY(QFile::resize(old.file(extraFile.mid(4)), notes::ReadLimit + 1));
    } else if (!extraFile.isEmpty()) {
        writeNative(old.file(extraFile), "x\r\n");
    }
    sealedCardInPlace(*m_drive);
    const QStringList before = snapshot(m_drive->root());
    const QStringList source = snapshot(old.path());

    const ToolRun run = runTool(*m_drive, {u"adopt"_s, old.path()});
    QCOMPARE(run.exitCode, 1);
    const QString said = QString::fromUtf8(run.err);
    QCOMPARE(said.count(u'\n'), 1); // one message
    QVERIFY2(said.contains(fileName + u":"_s) || said.contains(fileName + u"/"_s) ||
                 said.contains(fileName + u" "_s),
             qPrintable(said));
    QVERIFY2(said.contains(fault), qPrintable(said));
    QVERIFY2(said.contains(u"Nothing was changed"_s), qPrintable(said));
    QCOMPARE(snapshot(m_drive->root()), before);
    QCOMPARE(snapshot(old.path()), source);
}

void TestToolAdopt::dryRunChangesNothing_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("a folder elsewhere, over a sealed card file") << false;
    QTest::newRow("a copy in place whose seal broke") << true;
}

void TestToolAdopt::dryRunChangesNothing()
{
    QFETCH(bool, inPlace);
    sealedCardInPlace(*m_drive);
    OldFolder old;
    old.write(randomData(3), oldIndex(3));
    QStringList arguments = {u"adopt"_s, u"--dry-run"_s};
    if (inPlace)
        QCOMPARE(::chmod(QFile::encodeName(m_drive->native(paths::DataFile)).constData(), 0644), 0);
    else
        arguments.append(old.path());
    const QStringList before = snapshot(m_drive->root());

    const ToolRun run = runTool(*m_drive, arguments);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.contains(inPlace ? "would seal" : "would install"), run.out.constData());
    QCOMPARE(snapshot(m_drive->root()), before);
}

void TestToolAdopt::neverBesideTheProgram()
{
    OldFolder old;
    old.write(randomData(3), oldIndex(3));
    sealedCardInPlace(*m_drive);
    const QStringList before = snapshot(m_drive->root());
    {
        // The program's own lock, as a running Cardomine holds it.
        platform::InstanceLock program(paths::DataFolder);
        QVERIFY(program.tryLock());
        const ToolRun run = runTool(*m_drive, {u"adopt"_s, old.path()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("in use"), run.err.constData());
        QCOMPARE(snapshot(m_drive->root()), before);
    }
    // And the program's start while a command holds the lock.
    const auto command = tool::lockDataFolder();
    platform::ScriptedMessageService messages;
    platform::setMessageService(&messages);
    const auto claimed = startup::claimDataFolder();
    platform::setMessageService(nullptr);
    QVERIFY(!claimed);
    QCOMPARE(messages.shown().size(), 1);
    QCOMPARE(messages.shown().first().title, u"Cardomine Is Already Running"_s);
    QVERIFY2(messages.shown().first().text.contains(u"cardomine-tool command"_s),
             qPrintable(messages.shown().first().text));
}

void TestToolAdopt::killAtEachStep_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("a folder elsewhere, over a sealed card file") << false;
    QTest::newRow("a copy in place whose seal broke") << true;
}

// The process is ended at each file operation of an adopt in turn; the next start
// must lose nothing, and must not repair unless the kill fell between the two renames
// that put the new data and index files in place.
void TestToolAdopt::killAtEachStep()
{
    QFETCH(bool, inPlace);
    const QByteArray oldData = oldRecord(1) + oldRecord(2);
    const QByteArray newData = randomData(3);
    OldFolder old;
    old.write(newData, oldIndex(3));
    const QStringList source = snapshot(old.path());
    const tool::AdoptOptions options{inPlace ? QString() : old.path(), false};
    const auto setUp = [&] {
        if (inPlace) {
            // As a plain copy leaves it: the adopted files in place, no seal.
            m_drive->writeFile(paths::DataFile, newData);
            m_drive->writeFile(paths::IndexFile, oldIndex(3));
            m_drive->writeFile(notes::pathFor(1), oldNotes(1));
        } else {
            sealedCardInPlace(*m_drive);
        }
        platform::forgetNames();
    };

    setUp();
    faults::reset();
    QVERIFY(tool::adopt(options).changed);
    const std::int64_t operations = faults::operationCount();
    QCOMPARE(startChanges(), QStringList());
    QCOMPARE(startTitles(), QStringList());
    QVERIFY(operations > 5);

    int repairs = 0;
    for (std::int64_t k = 1; k <= operations; ++k) {
        m_drive.reset(); // it puts the drive variable back as it found it
        m_drive = std::make_unique<TempDrive>();
        setUp();
        const QByteArray where = "killed at operation " + QByteArray::number(qint64(k));
        QVERIFY2(crashesAt(k, faults::Mode::Crash, [&] { tool::adopt(options); }),
                 where.constData());
        platform::forgetNames();
        const QByteArray indexNow = m_drive->readFile(paths::IndexFile);
        // Between the marker that names the new files and the rename of the index, the
        // start finds neither the files the marker names nor sealed ones.
        pendingwork::Expected named;
        const bool mixed =
            files::fileExists(pendingwork::markerPath()) &&
            pendingwork::parse(m_drive->readFile(pendingwork::markerPath()), &named) &&
            named.indexVersions == QList<QByteArray>{oldIndex(3)} && indexNow != oldIndex(3);
        // Killed before its marker was written, an adopt in place has changed nothing:
        // the start repairs the broken seal as it would have without it.
        const bool untouched = inPlace && !files::fileExists(pendingwork::markerPath()) &&
                               files::attributes(paths::DataFile) != 7;
        const QStringList titles = startTitles();
        if ((mixed || untouched) && !titles.isEmpty())
            ++repairs;
        else
            QVERIFY2(titles.isEmpty(),
                     QByteArray(where + ": " + titles.join(u'|').toUtf8()).constData());
        // Nothing lost: the old card file in place or in Recovered/, the new one in
        // place or in its folder, which is only read.
        const QByteArray data = m_drive->readFile(paths::DataFile);
        if (inPlace) {
            QVERIFY2(data == newData ||
                         (untouched && recoveredCopies(u"Cardomine.Dat"_s).contains(newData)),
                     where.constData());
            continue;
        }
        QVERIFY2(data == oldData || recoveredCopies(u"Cardomine.Dat"_s).contains(oldData),
                 where.constData());
        QVERIFY2(m_drive->readFile(notes::pathFor(2)) == "In place: two\r\n" ||
                     recoveredCopies(u"2.txt"_s).contains("In place: two\r\n"),
                 where.constData());
    }
    QCOMPARE(snapshot(old.path()), source);
    qInfo("%d of %lld kill points left a card file the start repaired", repairs,
          qlonglong(operations));
}

QTEST_MAIN(TestToolAdopt)
#include "tst_tooladopt.moc"
