// SPDX-License-Identifier: GPL-3.0-or-later
// The import readers on hand-made input: the vCard and CSV syntax they must undo, the
// mapping onto the boxes, and the errors that name a line and yield nothing.
#include "interchange/exportformats.h"
#include "interchange/importcard.h"
#include "interchange/importreader.h"
#include "interchange/textinput.h"

#include <QFile>
#include <QStringEncoder>
#include <QTest>

#include <time.h>

using namespace cardomine;
using namespace cardomine::interchange;
using namespace Qt::StringLiterals;

namespace {

// CPU time this thread has used: what a reader costs, whatever else the machine runs.
qint64 threadCpuNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The eleven boxes, trailing padding dropped, joined by "|".
QString boxes(const ContactRecord &r)
{
    QStringList values;
    for (int i = 0; i < FieldBoxCount; ++i) {
        QString text = r.fieldText(static_cast<FieldBox>(i));
        while (text.endsWith(u' '))
            text.chop(1);
        values.append(text);
    }
    return values.join(u'|');
}

QByteArray utf16(const QByteArray &utf8, QStringConverter::Encoding encoding, bool mark)
{
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom
                                          : QStringConverter::Flag::Default);
    return encoder.encode(QString::fromUtf8(utf8));
}

QString notesWithLf(QString notes)
{
    return notes.replace(u"\r\n"_s, u"\n"_s);
}

const QString Kept = importing::ImportedValuesHeading + u'\n';

} // namespace

class TestImportReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void vcard_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("3.0 folded lines, escapes, a fold inside a UTF-8 character")
            << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Lovelace;Ada;;;\nFN:Ada Lovel\n ace\n"
                    "ORG:Engines\\, Ltd.\\; London\nADR;TYPE=home:;;12 St James\n\t's Sq;Lon"
                    "don;LN;10001;\nNOTE:caf\xc3\n \xa9\\nline two \\\\ end\nEND:VCARD\n")
            << u"Ada|Lovelace|Engines, Ltd.; London|12 St James's Sq|London|LN|10001||||"_s
            << u"café\nline two \\ end\n"_s + Kept + u"Address type: home"_s << false;
        QTest::newRow("2.1 quoted-printable with soft breaks and charsets")
            << crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:"
                    "Fran=E7ois;Ren=E9e\nNOTE;QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9=0D=0Aso=\n"
                    "ft =\nbreak\nTEL;WORK;VOICE:555 0100\nEND:VCARD\n")
            << u"Renée|François|||||||555 0100||"_s << u"café\nsoft break"_s << false;
        QTest::newRow("2.1 keeps a backslash it does not escape")
            << crlf("BEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\nNOTE:C:\\notes\\n1\nEND:VCARD\n")
            << u"Jo|Doe|||||||||"_s << u"C:\\notes\\n1"_s << false;
        QTest::newRow("parameters in both forms, preferred e-mail, groups and labels")
            << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jo;;;\nTEL;TYPE=home;TYPE=pref:111\n"
                    "TEL;TYPE=\"work,voice\":222\nTEL;CELL:333\nTEL;TYPE=work,fax:444\n"
                    "item1.TEL:555\nitem1.X-ABLabel:_$!<Other>!$_\nEMAIL;TYPE=work:a@x.org\n"
                    "EMAIL;TYPE=home;PREF=1:b@x.org\nEND:VCARD\n")
            << u"Jo|Doe||||||111|222|333|444"_s
            << Kept + u"Fax or e-mail type: work, fax\nPhone (Other): 555\nE-mail (work): a@x.org\n"
                      u"E-mail (home): b@x.org"_s
            << false;
        QTest::newRow("4.0 uri values; the preferred e-mail takes the fax box")
            << crlf("BEGIN:VCARD\nVERSION:4.0\nN:Doe;Jo;;;\nFN:Jo Doe\nTEL;VALUE=uri;TYPE=cell:"
                    "tel:+1-555\nEMAIL:first@x.org\nEMAIL;PREF=1:mailto:pref@x.org\nEND:VCARD\n")
            << u"Jo|Doe||||||||+1-555|pref@x.org"_s << Kept + u"E-mail: first@x.org"_s << false;
        QTest::newRow("BOM, LF line ends, a number of no kind takes the home box")
            << QByteArray("\xEF\xBB\xBF"
                          "BEGIN:VCARD\nVERSION:3.0\nFN:Grace Brewster Hopper\nTEL:123\n"
                          "END:VCARD\n")
            << u"Grace Brew|Hopper||||||123|||"_s << Kept + u"First name: Grace Brewster"_s
            << false;
        QTest::newRow("a company's card names no person")
            << crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Acme\nORG:Acme;Sales\nEND:VCARD\n")
            << u"||Acme||||||||"_s << Kept + u"Department: Sales"_s << false;
        QTest::newRow("an empty N falls back to the formatted name")
            << crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Ada King\nN:;;;;\nEND:VCARD\n")
            << u"Ada|King|||||||||"_s << QString() << false;
        QTest::newRow("an organisation's card keeps its names empty")
            << crlf("BEGIN:VCARD\nVERSION:4.0\nKIND:org\nFN:The Night Desk\nN:;;;;\n"
                    "END:VCARD\n")
            << u"||||||||||"_s << Kept + u"Formatted name: The Night Desk\nKIND: org"_s << false;
        QTest::newRow("UTF-16 LE with a byte order mark, CR CR LF line ends")
            << utf16(crlf("BEGIN:VCARD\nVERSION:3.0\nN:M\xc3\xbcller;J\xc3\xb6rg;;;\n"
                          "EMAIL: j@x.org \nEND:VCARD\n")
                         .replace("\r\n", "\r\r\n"),
                     QStringConverter::Utf16LE, true)
            << u"Jörg|Müller|||||||||j@x.org"_s << QString() << false;
        QTest::newRow("UTF-16 BE without a byte order mark")
            << utf16(crlf("BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jo;;;\nEND:VCARD\n"),
                     QStringConverter::Utf16BE, false)
            << u"Jo|Doe|||||||||"_s << QString() << false;
        QTest::newRow("a number of several types takes the first free box they allow")
            << crlf("BEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\nTEL;CELL;HOME:111\nTEL;WORK;CELL:222\n"
                    "TEL;WORK:333\nTEL;HOME;CELL:444\nEND:VCARD\n")
            << u"Jo|Doe||||||111|333|222|"_s
            << Kept + u"Home phone type: cell, home\nMobile or pager type: work, cell\n"
                      u"Phone (home, cell): 444"_s
            << false;
        QTest::newRow("odd property names, KIND, CLIENTPIDMAP and box labels are kept")
            << crlf("BEGIN:VCARD\nVERSION:4.0\nKIND:individual\nN:Doe;Jo;;;\n"
                    "X-messaging/twitter-All:@jo\nCLIENTPIDMAP:1;urn:uuid:x\n"
                    "item1.TEL:555\nitem1.X-ABLabel:Boat\nEND:VCARD\n")
            << u"Jo|Doe||||||555|||"_s
            << Kept + u"KIND: individual\nX-messaging/twitter-All: @jo\n"
                      u"CLIENTPIDMAP: 1;urn:uuid:x\nHome phone label: Boat"_s
            << false;
        QTest::newRow("values our export wrote: under their labels, in their place, no box")
            << crlf("BEGIN:VCARD\nVERSION:4.0\nN:Doe;Jo;;;\n"
                    "X-CARDOMINE-VALUE;X-CARDOMINE-LABEL=\"Say ^'hi^'\":x\n"
                    "TEL;X-CARDOMINE-LABEL=\"Car Phone\":555 0177\n"
                    "ADR;X-CARDOMINE-LABEL=Other:;;1 Rd;Town;;;\n"
                    "X-CARDOMINE-VALUE;X-CARDOMINE-LABEL=\"a: b^nc\":y\nEND:VCARD\n")
            << u"Jo|Doe|||||||||"_s
            << Kept + u"Say \"hi\": x\nCar Phone: 555 0177\nOther: ;;1 Rd;Town\n"
                      u"X-CARDOMINE-VALUE: y"_s
            << false;
        QTest::newRow("Android: comments, a value continued by a backslash")
            << crlf("# written by a phone\nBEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\n# a comment\n"
                    "NOTE:first\\\nsecond\nEND:VCARD\n")
            << u"Jo|Doe|||||||||"_s << u"first\nsecond"_s << false;
        QTest::newRow("a fold right after a backslash is a fold, not Android's continuation")
            << crlf("BEGIN:VCARD\nVERSION:4.0\nN:Doe;Jo;;;\nNOTE:one\\\n nsecond\nEND:VCARD\n")
            << u"Jo|Doe|||||||||"_s << u"one\nsecond"_s << false;
        QTest::newRow("2.1: an unindented base64 value, doubled backslashes")
            << crlf("BEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\nX-PICTURE;ENCODING=BASE64:\n"
                    "QUJD\nREVG\n\nTEL;HOME:1\nNOTE:C:\\\\temp\nEND:VCARD\n")
            << u"Jo|Doe||||||1|||"_s << u"C:\\temp\n"_s + Kept + u"X-PICTURE: QUJDREVG"_s << false;
        QTest::newRow("values with no box, in the card's order, after the notes")
            << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Ng;Bao;Q.;Dr.;Jr.\nFN:Dr. Bao Q. Ng Jr.\n"
                    "BDAY:1990-01-02\nNOTE:own\nURL:https://x.org\nX-JABBER:bao@x.org\n"
                    "ADR;TYPE=work:5;Fl 2;1 Rd;Town;TX;75001;USA\n"
                    "ADR;TYPE=home:;;2 Home St;Hamlet;CA;90001;\nEND:VCARD\n")
            << u"Bao|Ng||2 Home St|Hamlet|CA|90001||||"_s
            << u"own\n"_s + Kept +
                   u"Formatted name: Dr. Bao Q. Ng Jr.\nMiddle name: Q.\nName prefix: Dr.\nName "
                   u"suffix: Jr.\nBirthday: 1990-01-02\n"
                   u"Web page: https://x.org\nX-JABBER: bao@x.org\n"
                   u"Address (work): 5;Fl 2;1 Rd;Town;TX;75001;USA\nAddress type: home"_s
            << false;
        QTest::newRow("a formatted name other than first and last name is kept")
            << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Lovelace;Ada;;;\nFN:Lovelace, Ada\nEND:VCARD\n")
            << u"Ada|Lovelace|||||||||"_s << Kept + u"Formatted name: Lovelace, Ada"_s << false;
        QTest::newRow("characters Windows-1252 lacks become ? and are flagged")
            << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Wa\xc5\x82\xc4\x99sa;\xc5\x81ukasz;;;\n"
                    "NOTE:\xe2\x82\xac and \xe2\x98\x83\nEND:VCARD\n")
            << u"?ukasz|Wa??sa|||||||||"_s << u"€ and ?"_s << true;
    }

    void vcard()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, boxes);
        QFETCH(QString, notes);
        QFETCH(bool, replaced);
        const ReadResult result = readVCards(input);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.contacts.size(), 1);
        const ImportedContact &c = result.contacts.first();
        QCOMPARE(::boxes(c.record), boxes);
        QCOMPARE(c.record.DataType.text().trimmed(), u"Contacts"_s);
        QVERIFY(c.record.ContactID.text().trimmed().isEmpty());
        QCOMPARE(notesWithLf(c.notes), notes);
        QCOMPARE(c.replacedCharacters, replaced);
    }

    void csv_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("notes");

        QTest::newRow("our export: quoted commas, quotes and line ends; the formula guard")
            << crlf("FirstName,LastName,Company,Address,City,State,Zip,ContactID,HomePhone,"
                    "WorkPhone,PagerMobile,FaxOrEmail,DataType,Notes\n"
                    "Ada,Lovelace,\"Engines, Ltd.\",,,,,7,'=555,+44 20,,a@x.org,Contacts,"
                    "\"say \"\"hi\"\"\nline two\"\n")
            << QStringList{u"Ada|Lovelace|Engines, Ltd.|||||=555|+44 20||a@x.org"_s}
            << u"say \"hi\"\nline two"_s;
        QTest::newRow("Thunderbird: display name split when no names, trailing comma")
            << crlf("First Name,Last Name,Display Name,Primary Email,Secondary Email,Work Phone,"
                    "Home Address,Home Address 2,Home City,Notes,\n"
                    ",,Kim Park,k@x.org,k2@x.org,555,1 Rd,Unit 2,Town,,\n")
            << QStringList{u"Kim|Park||1 Rd, Unit 2|Town||||555||k@x.org"_s}
            << Kept + u"Secondary Email: k2@x.org\nAddress type: Home"_s;
        QTest::newRow("Google: a whole address beside its parts is kept")
            << crlf("Given Name,Family Name,Address 1 - Formatted,Address 1 - Street\n"
                    "Al,Bo,\"1 Rd\nTown\",1 Rd\n")
            << QStringList{u"Al|Bo||1 Rd|||||||"_s}
            << Kept + u"Address 1 - Formatted: 1 Rd\nTown"_s;
        QTest::newRow("Outlook: a display name is kept unless it is \"Name (address)\"")
            << crlf("First Name,Last Name,E-mail Address,E-mail Display Name,E-mail 2 Address,"
                    "E-mail 2 Display Name\nAl,Bo,a@x.org,Al Bo (a@x.org),b@x.org,Boss (b@x.org)\n")
            << QStringList{u"Al|Bo|||||||||a@x.org"_s}
            << Kept + u"E-mail 2 Address: b@x.org\nE-mail 2 Display Name: Boss (b@x.org)"_s;
        QTest::newRow("UTF-16 LE without a byte order mark, CR CR LF line ends")
            << utf16("First Name,Last Name,Notes\r\r\nAl,Bo,x\r\r\n", QStringConverter::Utf16LE,
                     false)
            << QStringList{u"Al|Bo|||||||||"_s} << u"x"_s;
        QTest::newRow("semicolon separated, blank rows skipped, LF line ends")
            << QByteArray("Given Name;Family Name;Mobile Phone\n\nAl;Bo;1 2 3\n\nCy;Di;\n")
            << QStringList{u"Al|Bo||||||||1 2 3|"_s, u"Cy|Di|||||||||"_s} << QString();
    }

    void csv()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, boxes);
        QFETCH(QString, notes);
        const ReadResult result = readCsv(input);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.contacts.size(), boxes.size());
        for (qsizetype i = 0; i < boxes.size(); ++i)
            QCOMPARE(::boxes(result.contacts.at(i).record), boxes.at(i));
        QCOMPARE(notesWithLf(result.contacts.first().notes), notes);
    }

    // Our export's quote before a formula-like cell comes off again, and only that.
    void csvFormulaQuoteRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        for (const QString &value : {u"=Acme"_s, u"'=Acme"_s, u"''@x"_s, u"+44 20 7946"_s,
                                     u"'+44 20 7946"_s, u"-5 5 5"_s, u"'plain"_s, u"-Acme"_s})
            QTest::newRow(qPrintable(value)) << value;
    }
    void csvFormulaQuoteRoundTrip()
    {
        QFETCH(QString, value);
        const QByteArray file =
            "FirstName,PagerMobile,FaxOrEmail,Company\r\nA,,," + csvCell(value).toUtf8() + "\r\n";
        const ReadResult result = readCsv(file);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.contacts.first().record.Company.text().trimmed(), value);
    }

    // An agent's card nested in a card (vCard 2.1, as Android reads it) is a contact of
    // its own; the card keeps its name.
    void agentCard()
    {
        const QByteArray input =
            crlf("BEGIN:VCARD\nVERSION:2.1\nN:Boss;Bea\nAGENT:\nBEGIN:VCARD\nVERSION:2.1\n"
                 "N:Friday;Fred\nTEL;WORK:555\nEND:VCARD\nTEL;HOME:111\nEND:VCARD\n"
                 "BEGIN:VCARD\nVERSION:2.1\nN:Solo;Sam\nAGENT:BEGIN:VCARD\nN:Two;Tom\n"
                 "END:VCARD\nEND:VCARD\n");
        // The checking pass, which builds no card, accepts the agents' cards as well.
        const ReadResult checked = readVCards(input, {});
        QVERIFY2(checked.ok(), qPrintable(checked.error));
        const ReadResult result = readVCards(input);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QStringList got;
        for (const ImportedContact &c : result.contacts)
            got << ::boxes(c.record) + u" / "_s + notesWithLf(c.notes);
        QCOMPARE(got, (QStringList{u"Fred|Friday|||||||555|| / "_s,
                                   u"Bea|Boss||||||111||| / "_s + Kept + u"Agent: Fred Friday"_s,
                                   u"Tom|Two||||||||| / "_s,
                                   u"Sam|Solo||||||||| / "_s + Kept + u"Agent: Tom Two"_s}));
    }

    // Messages and report names quote at most 80 characters of the input, control
    // characters escaped.
    void quotedInputIsShortAndInert()
    {
        const QByteArray hostile = "\x1b]0;pwned\x07" + QByteArray(5000, 'A');
        const ReadResult bad = readVCards("BEGIN:" + hostile + "\r\n");
        QVERIFY(!bad.ok());
        const ReadResult named = readVCards("BEGIN:VCARD\r\nFN:" + hostile + "\r\nEND:VCARD\r\n");
        QVERIFY(named.ok());
        for (const QString &text : {bad.error, named.contacts.first().name}) {
            QVERIFY2(text.count(u'A') < 80, qPrintable(text));
            QVERIFY2(std::none_of(text.cbegin(), text.cend(),
                                  [](QChar c) { return c.unicode() < 0x20; }),
                     qPrintable(text));
            QVERIFY2(text.contains(u"\\x1b]0;pwned\\x07"_s), qPrintable(text));
        }
    }

    // Reading is linear in the file: a file four times the size takes about four times
    // as long, never sixteen. The shortest of three runs counts.
    void readingIsLinear_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("piece"); // repeated to make the file
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("isCsv");
        const QByteArray card = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
        QTest::newRow("quoted-printable soft breaks")
            << card + "NOTE;ENCODING=QUOTED-PRINTABLE:" << QByteArray("abc=3D=\r\n")
            << QByteArray("x\r\nEND:VCARD\r\n") << false;
        QTest::newRow("a name folded over many lines")
            << card + "NOTE;ENCODING=QUOTED-PRINTABLE" << QByteArray("\r\n ")
            << QByteArray(":x\r\nEND:VCARD\r\n") << false;
        QTest::newRow("folded lines of backslashes") << card + "NOTE:" << QByteArray("\\\\\r\n ")
                                                     << QByteArray("x\r\nEND:VCARD\r\n") << false;
        QTest::newRow("many small cards")
            << QByteArray() << QByteArray("BEGIN:VCARD\r\nFN:A B\r\nEND:VCARD\r\n") << QByteArray()
            << false;
        QTest::newRow("CSV, one quoted cell of many lines")
            << QByteArray("First Name,Notes\r\nA,\"") << QByteArray("line\r\n")
            << QByteArray("\"\r\n") << true;
    }
    void readingIsLinear()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, piece);
        QFETCH(QByteArray, tail);
        QFETCH(bool, isCsv);
        // A file and one eight times its size, each timed in this thread's CPU time at
        // its fastest of five interleaved runs: linear reading takes about eight times as
        // long, quadratic sixty-four. CPU time and the wide margin keep a busy machine,
        // which stretches wall time, from failing it.
        const auto fileOf = [&](qsizetype bytes) -> QByteArray {
            return head + piece.repeated(bytes / piece.size()) + tail;
        };
        const QByteArray smallFile = fileOf(128 * 1024);
        const QByteArray largeFile = fileOf(1024 * 1024);
        const auto timed = [&](const QByteArray &file) {
            const qint64 start = threadCpuNanoseconds();
            const ReadResult result = isCsv ? readCsv(file) : readVCards(file);
            const qint64 took = threadCpuNanoseconds() - start;
            if (!result.ok())
                qFatal("%s", qPrintable(result.error));
            return took;
        };
        qint64 small = std::numeric_limits<qint64>::max();
        qint64 large = small;
        for (int run = 0; run < 5; ++run) {
            small = std::min(small, timed(smallFile));
            large = std::min(large, timed(largeFile));
        }
        QVERIFY2(large < small * 24,
                 qPrintable(u"%1 ms, then %2 ms"_s.arg(small / 1e6).arg(large / 1e6)));
    }

    // Files as other programs write them: each reads, every contact in it.
    void samples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("boxes"); // each contact's; none: as thunderbird.csv
        QTest::newRow("Android")
            << u"android-2.1.vcf"_s
            << QStringList{u"Petr|Dvo?ák|||||||+420 2 5555||"_s,
                           u"Lenka|Št?pánková||||||+420 602 555|+420 2 5555||lenka@example.cz"_s,
                           u"Tomáš|Novák||||||||+420 777 555|"_s};
        for (const QString &form :
             {u"apple-3.0.vcf"_s, u"apple-3.0-utf16.vcf"_s, u"apple-3.0-crcrlf.vcf"_s})
            QTest::newRow(qPrintable(form))
                << form
                << QStringList{
                       u"Siobhán Ní|Bhriain||12 Harcourt Street|Dublin||D02|+353 1 555 0|||siobhan@example.ie"_s,
                       u"||Harbour Bakery||||||+353 1 555 0||"_s};
        QTest::newRow("4.0 in UTF-16 BE")
            << u"kind-4.0-utf16be.vcf"_s
            << QStringList{u"Aiyana|Whitehorse||||||+1-505-555-0|||aiyana@example.net"_s,
                           u"||||||||+1-505-555-0||"_s};
        QTest::newRow("photos") << u"vobject-photo.vcf"_s
                                << QStringList{u"Willemijn|Achterberg||||||+31 20 555 0|||"_s,
                                               u"Chidi|Okafor|||||||||chidi@example.org"_s};
        QTest::newRow("Thunderbird CSV in UTF-16 LE")
            << u"thunderbird-utf16le.csv"_s << QStringList();
    }
    void samples()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, boxes);
        QFile in(QStringLiteral(CARDOMINE_IMPORT_SAMPLES "/") + file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const ReadResult result = file.endsWith(u".csv"_s) ? readCsv(bytes) : readVCards(bytes);
        QVERIFY2(result.ok(), qPrintable(u"line %1: %2"_s.arg(result.errorLine).arg(result.error)));
        QStringList got;
        for (const ImportedContact &c : result.contacts)
            got.append(::boxes(c.record));
        if (boxes.isEmpty()) {
            QFile utf8(QStringLiteral(CARDOMINE_IMPORT_SAMPLES "/thunderbird.csv"));
            QVERIFY(utf8.open(QIODevice::ReadOnly));
            for (const ImportedContact &c : readCsv(utf8.readAll()).contacts)
                boxes.append(::boxes(c.record));
        }
        QCOMPARE(got, boxes);
    }

    void errors_data()
    {
        QTest::addColumn<bool>("isCsv");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("line");

        const QByteArray good = "BEGIN:VCARD\nVERSION:3.0\nFN:A B\nEND:VCARD\n";
        QTest::newRow("vCard without END") << false << good + "BEGIN:VCARD\nFN:C D\n" << 5;
        QTest::newRow("vCard line without a colon")
            << false << good + "BEGIN:VCARD\nFN:C D\nthis is no property\nEND:VCARD\n"
            << 7;
        QTest::newRow("vCard text outside a card") << false << "hello:world\n" + good << 1;
        QTest::newRow("vCard card inside a card")
            << false << QByteArray("BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nEND:VCARD\n") << 3;
        QTest::newRow("CSV quote never closed")
            << true << QByteArray("First Name,Notes\nA,ok\nB,\"open\nstill open\n") << 3;
        QTest::newRow("CSV text after a closing quote")
            << true << QByteArray("First Name,Notes\nA,\"x\"y\n") << 2;
        QTest::newRow("CSV row wider than its header")
            << true << QByteArray("First Name,Notes\nA,b\nC,d,e\n") << 3;
        QTest::newRow("CSV without a contacts header (abook's csv)")
            << true << QByteArray("\"Ada Lovelace\",\"ada@x.org\"\n") << 1;
    }

    void errors()
    {
        QFETCH(bool, isCsv);
        QFETCH(QByteArray, input);
        QFETCH(int, line);
        const ReadResult result = isCsv ? readCsv(input) : readVCards(input);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorLine, line);
        QVERIFY(result.contacts.isEmpty());
        // The checking pass before an import finds the same fault.
        const ReadResult checked = isCsv ? readCsv(input, {}) : readVCards(input, {});
        QVERIFY(!checked.ok());
        QCOMPARE(checked.errorLine, line);
    }

    // The quick folding of plain ASCII agrees with Qt's, and text beyond ASCII is Qt's.
    void caseFoldedAsQt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("lower case, unchanged") << u"ann@example.com"_s;
        QTest::newRow("ASCII letters and signs") << u"Ann O'Neil-SMITH [AZ@az] 0-9 ~"_s;
        QTest::newRow("German sharp s") << u"STRASSE Straße"_s;
        QTest::newRow("Greek final sigma") << u"ΟΔΥΣΣΕΥΣ"_s;
        QTest::newRow("accents after ASCII") << u"Zoë ÅNGSTRÖM"_s;
    }
    void caseFoldedAsQt()
    {
        QFETCH(QString, text);
        const QString copy = text;
        QCOMPARE(caseFolded(text), text.toCaseFolded());
        QCOMPARE(text, copy); // the caller's text is left as it was
    }
};

QTEST_GUILESS_MAIN(TestImportReader)
#include "tst_importreader.moc"
