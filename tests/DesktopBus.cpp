/*
 * Test helpers that run private system and session message buses and python-dbusmock services on
 * them, so tests can check the bus calls the program makes. PrivateBuses is a singleton built on
 * first use. It starts two dbus-daemon processes and points the two bus address variables at them;
 * when a tool is missing, it points them at sockets that do not exist and records why. MockService
 * starts one mock under a bus name, logs its calls to a file in the buses' folder and waits for
 * the name to appear. The free functions start the two mocks the tests use and read back what they
 * were called with.
 */
#include "DesktopBus.h"

#include "TestSupport.h"
#include "core/DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace DesktopBus {

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

} // namespace

PrivateBuses &PrivateBuses::instance()
{
    // The buses are built on first use and torn down at program exit, when the destructor kills
    // them.
    static PrivateBuses buses;
    return buses;
}

PrivateBuses::PrivateBuses()
{
    const char *variables[] = {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"};
    // Addresses that lead nowhere, so a test that uses a bus fails to connect instead of reaching
    // the machine's own buses.
    const auto nowhere = [&variables] {
        qputenv(variables[0], "unix:path=/nonexistent/kestrane-system");
        qputenv(variables[1], "unix:path=/nonexistent/kestrane-session");
    };
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is missing");
        nowhere();
        return;
    }
    // Exit code 0 from importing the module means it is installed.
    if (QProcess::execute(Python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
        m_error = QStringLiteral("python3-dbusmock is missing");
        nowhere();
        return;
    }
    // Index 0 is the system bus and index 1 the session bus, matching variables.
    for (int i = 0; i < 2; ++i) {
        QProcess &bus = m_buses[i];
        // --print-address=1 makes the daemon write its address to standard output once it listens.
        // unix:dir= puts its socket in the private folder.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=" KESTRANE_TEST_DATA "/private-bus.conf"),
                   QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:dir=") + m_dir.path()});
        // With its tools there, a bus that does not start is a broken test set-up, never a skip.
        if (!bus.waitForReadyRead(10000))
            qFatal("the private bus did not start: %s", bus.readAllStandardError().constData());
        // The first output line is the bus address; trimmed of its line break, it becomes the
        // variable's value.
        qputenv(variables[i], bus.readLine().trimmed());
    }
}

PrivateBuses::~PrivateBuses()
{
    for (QProcess &bus : m_buses) {
        bus.kill();
        bus.waitForFinished(5000);
    }
}

MockService::MockService(QDBusConnection bus, const QString &name, const QStringList &arguments)
    : m_bus(bus)
    , m_name(name)
    , m_log(PrivateBuses::instance().dir() + QStringLiteral("/") + name + QStringLiteral(".log"))
{
    // An old log from an earlier service of the same name would add its calls to calls().
    QFile::remove(m_log);
    // The mock's errors go to the test's own error output, and its standard output is discarded.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(
        Python,
        QStringList {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("-l"), m_log} +
            arguments);
    // m_up records whether the name appeared on the bus within 20 seconds; a failed start leaves
    // it false instead of failing here.
    m_up = TestSupport::waitFor([this] { return registered(); }, 20000);
}

MockService::~MockService()
{
    m_process.kill();
    m_process.waitForFinished(5000);
    // Gone from the bus before the next test looks for it.
    TestSupport::waitFor([this] { return !registered(); }, 10000);
}

QStringList MockService::calls() const
{
    QStringList calls;
    if (!QFile::exists(m_log))
        return calls;
    // A line that begins with a stamp such as "12.5 " starts a call, and only the text after the
    // stamp is kept. Lines without a stamp continue the previous call, and lines before the first
    // call are dropped.
    static const QRegularExpression stamp(QStringLiteral("^[0-9]+\\.[0-9]+ "));
    const QString log = QString::fromUtf8(TestSupport::readAll(m_log));
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = stamp.match(line);
        if (match.hasMatch())
            calls << line.mid(match.capturedLength());
        else if (!calls.isEmpty())
            calls.last() += QLatin1Char('\n') + line;
    }
    // The line break that ends the last call.
    if (!calls.isEmpty() && calls.last().endsWith(QLatin1Char('\n')))
        calls.last().chop(1);
    return calls;
}

QDBusMessage MockService::call(const QString &path, const QString &interface, const QString &method,
                               const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_name, path, interface, method);
    message.setArguments(arguments);
    // Blocks for up to 10 seconds; a timeout or an error comes back as an error message in the
    // reply.
    return m_bus.call(message, QDBus::Block, 10000);
}

bool MockService::registered() const
{
    // A failed query counts as not registered.
    return m_bus.interface()->isServiceRegistered(m_name).value();
}

std::unique_ptr<MockService> startLogind()
{
    return std::make_unique<MockService>(
        QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.login1"),
        QStringList {QStringLiteral("--template"), QStringLiteral("logind")});
}

std::unique_ptr<MockService> startNotificationDaemon()
{
    return std::make_unique<MockService>(
        QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.Notifications"),
        QStringList {QStringLiteral("--session"), QStringLiteral("--template"),
                     QStringLiteral("notification_daemon")});
}

QList<Inhibitor> logindInhibitors(const MockService &logind)
{
    const QDBusMessage reply =
        logind.call(QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    QList<Inhibitor> list;
    // An error reply gives an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return list;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    // Each element is a structure of six fields; uid and pid are read only to step past them.
    argument.beginArray();
    while (!argument.atEnd()) {
        Inhibitor inhibitor;
        quint32 uid = 0, pid = 0;
        argument.beginStructure();
        argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
        argument.endStructure();
        list << inhibitor;
    }
    argument.endArray();
    return list;
}

QStringList notifiedBodies(const MockService &daemon)
{
    // Notify "app" id "icon" "summary" "body" [] {} timeout: the body is the fifth argument.
    static const QRegularExpression notify(
        QStringLiteral("^Notify \"Kestrane\" 0 \"kestrane\" \"Kestrane\" \"(.*)\" \\[\\] \\{\\} -1$"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList bodies;
    for (const QString &call : daemon.calls()) {
        const QRegularExpressionMatch match = notify.match(call);
        // A call that is not such a Notify is kept whole, so an unexpected call shows up in the
        // test's comparison.
        bodies << (match.hasMatch() ? match.captured(1) : call);
    }
    return bodies;
}

QStringList notifiedSoFar(const MockService &daemon)
{
    // The marker is sent through the program's own notifier after everything the test sent, so
    // once the daemon has logged it, the notifications before it have had their turn.
    const QString marker = QStringLiteral("kestrane test marker");
    DesktopNotifier::notify(QStringLiteral("Kestrane"), marker);
    QStringList bodies;
    TestSupport::waitFor(
        [&] {
            bodies = notifiedBodies(daemon);
            return bodies.contains(marker);
        },
        10000);
    // The marker is removed only when it is the last call; otherwise a note is added so that the
    // comparison fails and shows why.
    if (!bodies.isEmpty() && bodies.last() == marker)
        bodies.removeLast();
    else
        bodies << QStringLiteral("(the marker never came)");
    return bodies;
}

} // namespace DesktopBus
