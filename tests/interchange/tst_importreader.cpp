// The import readers on hand-made input: the vCard and CSV syntax they must undo, the
// mapping onto the boxes, and the errors that name a line and yield nothing.
#include "interchange/importcard.h"
#include "interchange/importreader.h"

#include <QTest>

using namespace cardomine;
using namespace cardomine::interchange;
using namespace Qt::StringLiterals;

namespace {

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
            << u"café\nline two \\ end"_s << false;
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
            << Kept + u"Phone (Other): 555\nE-mail (work): a@x.org\nE-mail (home): b@x.org"_s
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
        QTest::newRow("an empty N keeps a formatted name that is not a name")
            << crlf("BEGIN:VCARD\nVERSION:4.0\nFN:The Night Desk\nN:;;;;\nEND:VCARD\n")
            << u"||||||||||"_s << Kept + u"Formatted name: The Night Desk"_s << false;
        QTest::newRow("values with no box, in the card's order, after the notes")
            << crlf("BEGIN:VCARD\nVERSION:3.0\nN:Ng;Bao;Q.;Dr.;Jr.\nFN:Dr. Bao Q. Ng Jr.\n"
                    "BDAY:1990-01-02\nNOTE:own\nURL:https://x.org\nX-JABBER:bao@x.org\n"
                    "ADR;TYPE=work:5;Fl 2;1 Rd;Town;TX;75001;USA\n"
                    "ADR;TYPE=home:;;2 Home St;Hamlet;CA;90001;\nEND:VCARD\n")
            << u"Bao|Ng||2 Home St|Hamlet|CA|90001||||"_s
            << u"own\n"_s + Kept +
                   u"Middle name: Q.\nName prefix: Dr.\nName suffix: Jr.\nBirthday: 1990-01-02\n"
                   u"Web page: https://x.org\nX-JABBER: bao@x.org\n"
                   u"Address (work): 5, Fl 2, 1 Rd, Town, TX, 75001, USA"_s
            << false;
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
            << Kept + u"Secondary Email: k2@x.org"_s;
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
    }
};

QTEST_GUILESS_MAIN(TestImportReader)
#include "tst_importreader.moc"
