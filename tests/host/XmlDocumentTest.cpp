#include "HostErrorOf.h"
#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/HostXmlValues.h"
#include "host/IXmlNodeList.h"
#include "host/XmlDocument.h"
#include "host/XmlElement.h"

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace orvex;

namespace {
QStringList tags(const std::shared_ptr<IXmlElement>& element) {
    QStringList out;
    auto children = element->ChildNodes();
    for (int i = 0; i < children->Count(); ++i)
        out << children->Item(i)->TagName();
    return out;
}
} // namespace

TEST(XmlDocument, RoundTripKeepsElementAndAttributeOrder) {
    const QString text = QStringLiteral(
        "<TestElement zeta=\"1\" alpha=\"2\" mid=\"a &amp; b\">"
        "<PlugInData><Z>1</Z><A>2</A><M>3.5</M></PlugInData>"
        "<ExpectedResult/><ResultItem Status=\"1\"><Comment>x &lt; y</Comment></ResultItem>"
        "</TestElement>");
    auto doc = XmlDocument::parse(text);
    auto again = XmlDocument::parse(doc->xml());
    EXPECT_EQ(doc->xml(), again->xml());

    auto root = again->documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(tags(root), (QStringList{"PlugInData", "ExpectedResult", "ResultItem"}));
    EXPECT_EQ(tags(root->FindChild("PlugInData")), (QStringList{"Z", "A", "M"}));
    EXPECT_EQ(root->GetAttribute("mid"), "a & b");
    EXPECT_EQ(root->FindChild("ResultItem")->FindChild("Comment")->Text(), "x < y");
    // Attribute order as written.
    const QString xml = again->xml();
    EXPECT_LT(xml.indexOf("zeta="), xml.indexOf("alpha="));
    EXPECT_LT(xml.indexOf("alpha="), xml.indexOf("mid="));
}

TEST(XmlDocument, BuiltElementsRoundTripThroughAFile) {
    auto doc = XmlDocument::create();
    auto root = doc->CreateElement("PlugInData");
    root->SetAttribute("Version", "2");
    root->SetAttribute("Type", "100");
    root->SetAttribute("Version", "3"); // an existing attribute keeps its place
    root->AddTextChild("Data", "500#20#0#00:00:00XX10#50#0#00:00:00");
    root->AddTextChild("Name", QString::fromUtf8("Kanal \xc3\xa4 <1>"));
    auto nested = doc->CreateElement("TCSettings");
    nested->AddTextChild("TimeSpans", "2,5,11,19,31");
    root->AppendChild(nested);
    doc->setDocumentElement(root);

    QTemporaryDir dir;
    const QString path = dir.filePath("doc.xml");
    doc->save(path);
    auto loaded = XmlDocument::load(path);
    auto r = loaded->documentElement();
    EXPECT_EQ(r->TagName(), "PlugInData");
    EXPECT_EQ(tags(r), (QStringList{"Data", "Name", "TCSettings"}));
    EXPECT_EQ(r->GetAttribute("Version"), "3");
    EXPECT_LT(loaded->xml().indexOf("Version="), loaded->xml().indexOf("Type="));
    EXPECT_EQ(r->FindChild("Name")->Text(), QString::fromUtf8("Kanal \xc3\xa4 <1>"));
    EXPECT_EQ(r->FindChild("TCSettings")->FindChild("TimeSpans")->Text(), "2,5,11,19,31");
}

TEST(XmlDocument, UnplacedElementsAreNotWritten) {
    auto doc = XmlDocument::create();
    auto root = doc->CreateElement("Root");
    doc->setDocumentElement(root);
    auto loose = doc->CreateElement("Loose");
    loose->SetAttribute("a", "1");
    EXPECT_FALSE(doc->xml().contains("Loose"));
    EXPECT_FALSE(doc->xml().contains("orvex-unplaced"));
    root->AppendChild(loose);
    EXPECT_TRUE(doc->xml().contains("<Loose a=\"1\""));
}

TEST(XmlElement, AppendMovesWithinADocumentAndCopiesFromAnother) {
    auto doc = XmlDocument::create();
    auto a = doc->CreateElement("A");
    auto b = doc->CreateElement("B");
    auto c = doc->CreateElement("C");
    a->AppendChild(c);
    b->AppendChild(c); // moves
    EXPECT_FALSE(a->HasChildNodes());
    EXPECT_EQ(tags(b), QStringList{"C"});

    auto other = XmlDocument::create();
    auto foreign = other->CreateElement("Foreign");
    foreign->AddTextChild("Inner", "t");
    a->AppendChild(foreign);
    EXPECT_EQ(foreign->OwnerDocument(), std::static_pointer_cast<IXmlDocument>(doc));
    foreign->SetAttribute("after", "1"); // the object now stands for the copy
    EXPECT_EQ(a->FindChild("Foreign")->GetAttribute("after"), "1");
    EXPECT_EQ(a->FindChild("Foreign")->FindChild("Inner")->Text(), "t");
}

TEST(XmlElement, AppendingAnElementIntoItselfIsRefused) {
    auto doc = XmlDocument::create();
    auto a = doc->CreateElement("A");
    auto b = doc->CreateElement("B");
    a->AppendChild(b);
    EXPECT_EQ(hostErrorOf([&] { b->AppendChild(a); }), hosterr::XmlBadElement);
    EXPECT_EQ(hostErrorOf([&] { a->AppendChild(a); }), hosterr::XmlBadElement);
    EXPECT_EQ(hostErrorOf([&] { a->AppendChild(nullptr); }), hosterr::XmlBadElement);
    EXPECT_EQ(tags(a), QStringList{"B"});
}

TEST(XmlElement, ChildrenTextAndLookups) {
    auto doc = XmlDocument::parse("<R><X>1</X>text<Y a=\"\"/><X>2</X></R>");
    auto r = doc->documentElement();
    EXPECT_EQ(r->ChildNodes()->Count(), 3);
    EXPECT_EQ(r->Text(), "1text2");
    EXPECT_EQ(r->FindChild("X")->Text(), "1");
    EXPECT_EQ(r->FindChild("X", 1)->Text(), "2");
    EXPECT_EQ(r->FindChild("x"), nullptr); // tags compare exactly
    EXPECT_EQ(r->FindChild("Y")->GetAttribute("a"), "");
    EXPECT_EQ(r->FindChild("Y")->GetAttribute("missing"), "");
    EXPECT_FALSE(r->FindChild("Y")->HasChildNodes());
    EXPECT_THROW(r->ChildNodes()->Item(3), RuntimeError);
    EXPECT_THROW(r->ChildNodes()->Item(-1), RuntimeError);

    r->SetTagName("ExpectedResult");
    EXPECT_TRUE(doc->xml().contains("<ExpectedResult>"));
    auto x = r->FindChild("X");
    r->SetText("plain");
    EXPECT_EQ(r->Text(), "plain");
    EXPECT_FALSE(r->HasChildNodes());
    EXPECT_EQ(x->Text(), "1"); // an element taken out of the content stays usable
}

// A stored document is refused when it nests elements deeper than the host reads; at the limit
// it reads, writes and reads back. The files are the shape of a damaged "TCSettings" that once
// crashed the loader, cut down to the limit.
TEST(XmlDocument, NestingBeyondTheLimitIsRefused) {
    const QString folder = qEnvironmentVariable("ORVEX_SOURCE_DIR") + QStringLiteral("/tests/host/fuzz/");
    EXPECT_EQ(hostErrorOf([&] { XmlDocument::load(folder + "nested-too-deep.xml"); }),
              hosterr::XmlNotWellFormed);

    auto doc = XmlDocument::load(folder + "nested-at-limit.xml");
    EXPECT_EQ(doc->documentElement()->Text(), "2,5");
    const QString written = doc->xml();
    EXPECT_EQ(XmlDocument::parse(written)->xml(), written);
    // Indentation grows with the depth, so the written text stays within a bound set by the limit.
    EXPECT_LT(written.size(), XmlDocument::kMaxDepth * (XmlDocument::kMaxDepth * 2 + 30) * 2);

    // The document that found it: 60,000 levels (420 KB) overflowed the stack when its text was
    // read, and writing 20,000 levels took gigabytes. Now it is refused, whatever is asked of it.
    QString deep = "<TCSettings>";
    for (int i = 0; i < 60000; ++i)
        deep += "<TimeSpans>";
    for (int i = 0; i < 60000; ++i)
        deep += "</TimeSpans>";
    deep += "</TCSettings>";
    EXPECT_EQ(hostErrorOf([&] {
                  auto parsed = XmlDocument::parse(deep);
                  parsed->documentElement()->Text();
                  parsed->xml();
              }),
              hosterr::XmlNotWellFormed);
}

// The text of an element is collected from every level below it, in document order, without
// recursion: an element a program builds may be nested any depth.
TEST(XmlElement, TextOfNestedElementsInDocumentOrder) {
    auto doc = XmlDocument::parse("<R><X>1<Z>a<W/></Z>b</X>text<Y/><V><U>c</U></V></R>");
    EXPECT_EQ(doc->documentElement()->Text(), "1abtextc");
    EXPECT_EQ(doc->documentElement()->FindChild("X")->Text(), "1ab");

    auto built = XmlDocument::create();
    std::shared_ptr<IXmlElement> inner = built->CreateElement("Level");
    inner->SetText("deep");
    for (int i = 0; i < 100000; ++i) {
        auto outer = built->CreateElement("Level");
        outer->AppendChild(inner);
        inner = outer;
    }
    EXPECT_EQ(inner->Text(), "deep");
}

TEST(XmlDocument, InvalidNamesAndTexts) {
    auto doc = XmlDocument::create();
    for (const char* bad : {"", "1abc", "a b", "a<b", "-x"})
        EXPECT_EQ(doc->CreateElement(bad), nullptr) << bad;
    auto e = doc->CreateElement("E");
    EXPECT_EQ(hostErrorOf([&] { e->SetAttribute("a b", "x"); }), hosterr::XmlBadElement);
    EXPECT_EQ(hostErrorOf([&] { e->SetTagName(""); }), hosterr::XmlBadElement);
    EXPECT_EQ(hostErrorOf([&] { e->AddTextChild("1", "x"); }), hosterr::XmlBadElement);

    for (const char* bad : {"", "<a>", "<a></b>", "just text", "<?xml version=\"1.0\"?>"})
        EXPECT_EQ(hostErrorOf([&] { XmlDocument::parse(bad); }), hosterr::XmlNotWellFormed) << bad;
    EXPECT_EQ(hostErrorOf([&] { XmlDocument::load("/nonexistent/dir/doc.xml"); }), hosterr::XmlFileError);
}

TEST(HostXmlValues, StatusAndValueRoundTrip) {
    auto doc = XmlDocument::create();
    auto status = HostXmlValues::WriteStatus(doc, 2, "remark");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->TagName(), "Status");
    long s = 0;
    QString remark;
    HostXmlValues::ReadStatus(status, s, remark);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(remark, "remark");

    auto value = HostXmlValues::WriteValue(doc, "12.5", 5);
    Variant v;
    long type = 0;
    HostXmlValues::ReadValue(value, v, type);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(v.type(), Variant::Type::String);

    EXPECT_EQ(HostXmlValues::WriteStatus(nullptr, 1, ""), nullptr);
}

TEST(HostXmlValues, WrongTagRaisesTheHostErrorAndKeepsTheValue) {
    auto doc = XmlDocument::create();
    long s = 7;
    QString remark = "kept";
    EXPECT_EQ(hostErrorOf([&] { HostXmlValues::ReadStatus(doc->CreateElement("status"), s, remark); }),
              hosterr::BadStatusTag);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(remark, "kept");
    Variant v;
    long type = 3;
    EXPECT_EQ(hostErrorOf([&] { HostXmlValues::ReadValue(doc->CreateElement("Status"), v, type); }),
              hosterr::XmlBadElement);
    EXPECT_EQ(type, 3);
}

// A file is read as its UTF-8 text, whatever its bytes: a valid file as it is (a byte order mark
// dropped), a faulty one with each faulty sequence a replacement character. Saving writes
// exactly the text xml() gives.
TEST(XmlDocument, FilesReadAsTheirTextAndSaveAsXml) {
    struct Case {
        QByteArray bytes;
        QString name;
    };
    const QString umlaut = QString::fromUtf8("K\xc3\xa4n\xe2\x82\xac\xf0\x9f\x98\x80");
    const Case cases[] = {
        {"<R N=\"K\xc3\xa4n\xe2\x82\xac\xf0\x9f\x98\x80\"/>", umlaut},
        {"\xef\xbb\xbf<?xml version=\"1.0\"?>\n<R N=\"a\"/>", "a"},
        {"<R N=\"a\xff"
         "b\xc3(\xed\xa0\x80"
         "c\xf4\x90\x80\x80"
         "d\xc0\xaf\"/>",
         QString()},
        {"<R N=\"" + QByteArray(5000, 'x') + "\xe2\x82\"/>", QString()},
        {"<R N=\"\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\x90\"/>", QString()},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath("in.xml");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        const QString text = QString::fromUtf8(c.bytes);
        auto loaded = XmlDocument::load(path);
        auto parsed = XmlDocument::parse(text);
        const QString name = loaded->documentElement()->GetAttribute("N");
        EXPECT_EQ(name, parsed->documentElement()->GetAttribute("N")) << c.bytes.toStdString();
        if (!c.name.isNull()) {
            EXPECT_EQ(name, c.name);
        }
        EXPECT_EQ(loaded->xml(), parsed->xml()) << c.bytes.toStdString();

        const QString saved = dir.filePath("out.xml");
        loaded->save(saved);
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        EXPECT_EQ(written, loaded->xml().toUtf8());
        EXPECT_EQ(written, loaded->xmlUtf8());
        EXPECT_TRUE(QByteArrayView(written).isValidUtf8());
    }
}

// A large document with a long text is written and read back whole.
TEST(XmlDocument, LargeDocumentsSaveAndLoadWhole) {
    auto doc = XmlDocument::create();
    auto root = doc->CreateElement("Root");
    doc->setDocumentElement(root);
    QString values;
    for (int i = 0; i < 400000; ++i)
        values += QString::number(i % 97) + QLatin1Char('|');
    root->AddTextChild("Values", values);
    root->AddTextChild("Name", QString::fromUtf8("\xc3\xa4 & <b>"));
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xml");
    doc->save(path);
    EXPECT_EQ(QFileInfo(path).size(), doc->xmlUtf8().size());
    auto loaded = XmlDocument::load(path);
    EXPECT_EQ(loaded->documentElement()->FindChild("Values")->Text(), values);
    EXPECT_EQ(loaded->documentElement()->FindChild("Name")->Text(), QString::fromUtf8("\xc3\xa4 & <b>"));
    EXPECT_EQ(loaded->xml(), doc->xml());
}

TEST(XmlDocument, SavingWhereNoFileCanBeWrittenRaisesTheFileError) {
    auto doc = XmlDocument::parse("<R/>");
    QTemporaryDir dir;
    EXPECT_EQ(hostErrorOf([&] { doc->save(dir.filePath("missing/folder/doc.xml")); }), hosterr::XmlFileError);
}

// A child put off until printing (AppendChildLater) prints as the child built in its place
// would: the same bytes from a document built to print at once as from one that builds every
// child at once, through xml() and through a saved file alike. Many children of many lengths
// put their stand-ins on every side of the printer's buffer boundaries; some sit deeper, some
// are the last child of their parent, some give no element, some hold texts that need escaping.
TEST(XmlDocument, ChildrenPutOffPrintAsIfBuiltInPlace) {
    int made = 0;
    auto build = [&made](const std::shared_ptr<XmlDocument>& doc) {
        auto root = doc->CreateElement("Root");
        root->SetAttribute("Version", "1");
        doc->setDocumentElement(root);
        // Behind no element child, or beside a text: built at once even when put off.
        root->AppendChildLater([&made](const std::shared_ptr<IXmlDocument>& d) {
            ++made;
            return d->CreateElement("First");
        });
        auto group = doc->CreateElement("Group");
        group->AddTextChild("Name", "g");
        for (int i = 0; i < 600; ++i) {
            group->AppendChildLater([&made, i](const std::shared_ptr<IXmlDocument>& d) -> std::shared_ptr<IXmlElement> {
                ++made;
                if (i % 7 == 3) return nullptr;
                auto wave = d->CreateElement(i % 2 ? "WaveformData" : "WaveformData1");
                wave->SetAttribute("Note", QString("\"a\" & <b> ") + QString::number(i));
                if (i % 5 == 0) return wave; // an empty element
                auto include = d->CreateElement("IncludeInReport");
                include->SetAttribute("Flow", "True");
                wave->AppendChild(include);
                wave->AddTextChild("Values", QString("%1|&lt;|").arg(i).repeated(i % 40 + 1));
                return wave;
            });
        }
        root->AppendChild(group);
        root->AddTextChild("Between", QString::fromUtf8("\xc3\xa4 < b"));
        QString big;
        for (int i = 0; i < 300000; ++i)
            big += QString::number(i % 97) + QLatin1Char('|');
        root->AppendChildLater([&made, big](const std::shared_ptr<IXmlDocument>& d) {
            ++made;
            auto wave = d->CreateElement("Values");
            wave->SetText(big);
            return wave;
        });
        auto deep = doc->CreateElement("A");
        auto deeper = doc->CreateElement("B");
        deeper->AddTextChild("C", "c");
        deeper->AppendChildLater([&made](const std::shared_ptr<IXmlDocument>& d) {
            ++made;
            auto last = d->CreateElement("Last");
            last->AddTextChild("D", "d");
            return last;
        });
        deep->AppendChild(deeper);
        root->AppendChild(deep);
        auto texted = doc->CreateElement("T");
        texted->SetText("text");
        texted->AppendChildLater([&made](const std::shared_ptr<IXmlDocument>& d) {
            ++made;
            return d->CreateElement("AfterText");
        });
        root->AppendChild(texted);
    };
    constexpr int kMakers = 604;

    auto atOnce = XmlDocument::create();
    build(atOnce);
    EXPECT_EQ(made, kMakers);
    const QByteArray expected = atOnce->xmlUtf8();

    made = 0;
    auto toPrint = XmlDocument::createToPrint();
    build(toPrint);
    // The first child and the one beside a text were built at once.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(toPrint->xmlUtf8(), expected);
    EXPECT_EQ(made, kMakers);

    QTemporaryDir dir;
    toPrint->save(dir.filePath("later.xml"));
    EXPECT_EQ(made, 2 * kMakers - 2);
    QFile file(dir.filePath("later.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_EQ(toPrint->xml(), QString::fromUtf8(expected));
    EXPECT_EQ(toPrint->digest(), QCryptographicHash::hash(expected, QCryptographicHash::Sha256));
}

// The digest is the hash of the printed bytes: it follows every change a save would write.
TEST(XmlDocument, DigestIsTheHashOfThePrintedBytes) {
    auto doc = XmlDocument::parse(QString::fromUtf8("<R a=\"1\"><T>\xc3\xa4 &amp; b</T></R>"));
    const QByteArray before = doc->digest();
    EXPECT_EQ(before, QCryptographicHash::hash(doc->xmlUtf8(), QCryptographicHash::Sha256));
    EXPECT_EQ(XmlDocument::parse(doc->xml())->digest(), before);
    doc->documentElement()->SetAttribute("a", "2");
    EXPECT_NE(doc->digest(), before);
    doc->documentElement()->SetAttribute("a", "1");
    EXPECT_EQ(doc->digest(), before);
    doc->documentElement()->AddTextChild("U", "");
    EXPECT_NE(doc->digest(), before);
}

// A maker that fails fails the save, and the file stays as it was.
TEST(XmlDocument, AMakerThatFailsAtPrintingLeavesTheFileAsItWas) {
    auto doc = XmlDocument::createToPrint();
    auto root = doc->CreateElement("Root");
    doc->setDocumentElement(root);
    root->AddTextChild("Name", "n");
    root->AppendChildLater([](const std::shared_ptr<IXmlDocument>&) -> std::shared_ptr<IXmlElement> {
        throw std::runtime_error("no waveform");
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.xml");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("<Old/>");
    }
    EXPECT_THROW(doc->save(path), std::runtime_error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("<Old/>"));
}
