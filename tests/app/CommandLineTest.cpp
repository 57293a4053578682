/*
 * Checks the parsing of start-up arguments into a VSCommandLineInfo. The Parse helper turns a
 * QStringList into std::string arguments, runs ParseCommandLine over them and then, unless told
 * not to, ApplyDocumentPathRule, so each test sees what start-up would see. The data-driven test
 * compares the credentials, the flowbench flag, the document name and whether the shell command is
 * FileOpen. The other tests cover the password variable, which is applied after parsing, and the
 * print-to fields, which are read before the document-path rule rewrites the command.
 */
#include "app/VSCommandLineInfo.h"
#include "support/TemporaryHome.h"

#include <QTest>

using qv::app::CommandLineInfo;
using qv::app::VSCommandLineInfo;

namespace {

/// Parses `args` as start-up does: the arguments, then the document-path rule.
VSCommandLineInfo Parse(const QStringList& args, bool applyRule = true)
{
    // Each argument is converted with toStdString, so non-ASCII text reaches the parser as UTF-8.
    std::vector<std::string> list;
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    VSCommandLineInfo info;
    qv::app::ParseCommandLine(list, info);
    // Passing false shows the shell command as the parser alone set it, before the rule can turn
    // it into FileOpen.
    if (applyRule)
        qv::app::ApplyDocumentPathRule(info);
    return info;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void parsesArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("credentials"); // user, password, domain
        QTest::addColumn<bool>("flowbench");
        QTest::addColumn<QString>("file");

        // Rows that set no user, password or domain expect three empty strings.
        const QStringList none{"", "", ""};
        QTest::newRow("dash switch, then the document")
            << QStringList{"-usr", "alice", "doc.vsd"} << QStringList{"alice", "", ""} << false << "doc.vsd";
        // "/usr" is directly followed by another switch, so it gets no value; "/pwd" takes
        // "secret", which leaves the user empty and no document.
        QTest::newRow("a value belongs only to the switch right before it")
            << QStringList{"/usr", "/pwd", "secret"} << QStringList{"", "secret", ""} << false << "";
        QTest::newRow("print switch with a document opens it") << QStringList{"/p", "doc.vsd"} << none << false
                                                               << "doc.vsd";
        QTest::newRow("flowbench alone") << QStringList{"/flowbench"} << none << true << "";
        QTest::newRow("switch names ignore case, values keep it")
            << QStringList{"/USR", "Bob", "-FlowBench"} << QStringList{"Bob", "", ""} << true << "";
        QTest::newRow("plain argument after another switch is the document")
            << QStringList{"/x", "file.vsd"} << none << false << "file.vsd";
        QTest::newRow("every switch; a further slash makes a path")
            << QStringList{"/usr", "alice", "/pwd", "pw", "/dom", "plant", "/flowbench", "/home/ann/plant.vsd"}
            << QStringList{"alice", "pw", "plant"} << true << "/home/ann/plant.vsd";
        // The document comes before the switches here, and "-usr" takes "alice" as its value, yet
        // "doc.vsd" is still opened.
        QTest::newRow("consumed last argument still opens the document")
            << QStringList{"doc.vsd", "-usr", "alice"} << QStringList{"alice", "", ""} << false << "doc.vsd";
    }

    void parsesArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        const VSCommandLineInfo info = Parse(args);
        QTEST((QStringList{Q(info.m_strUser), Q(info.m_strPassword), Q(info.m_strDomain)}), "credentials");
        QTEST(info.m_bFlowbench, "flowbench");
        QCOMPARE(Q(info.m_strFileName), file);
        // FileOpen is expected exactly when a document name was found, so rows with an empty file
        // check that the command is something else.
        QCOMPARE(info.m_nShellCommand == CommandLineInfo::FileOpen, !file.isEmpty());
    }

    void passwordVariableStandsInForAMissingPwd()
    {
        // The variable is set only for this test's scope.
        qv::test::ScopedEnvironment variable(qv::app::kPasswordVariable, "from-env");
        auto withVariable = [](const QStringList& args) {
            VSCommandLineInfo info = Parse(args);
            qv::app::ApplyPasswordVariable(info);
            return Q(info.m_strPassword);
        };
        QCOMPARE(withVariable({"/usr", "alice"}), QString("from-env"));
        QCOMPARE(withVariable({"/usr", "alice", "/pwd", "typed"}), QString("typed"));
        // Without a user the variable is not applied, so the password stays empty.
        QCOMPARE(withVariable({"doc.vsd"}), QString()); // no user, no login
    }

    void printToFieldsSkipConsumedValues()
    {
        // "alice" is taken by "/usr", so printer, driver and port are the next three plain
        // arguments after the document.
        VSCommandLineInfo info = Parse({"/pt", "doc.vsd", "/usr", "alice", "printer", "driver", "port"}, false);
        QVERIFY(info.m_nShellCommand == CommandLineInfo::FilePrintTo);
        QCOMPARE(Q(info.m_strUser), QString("alice"));
        QCOMPARE((QStringList{Q(info.m_strPrinterName), Q(info.m_strDriverName), Q(info.m_strPortName)}),
                 (QStringList{"printer", "driver", "port"}));
        // Applying the rule afterwards turns the print-to command into FileOpen.
        qv::app::ApplyDocumentPathRule(info);
        QVERIFY(info.m_nShellCommand == CommandLineInfo::FileOpen);
    }
};

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
