#pragma once

#include <QList>
#include <QString>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

namespace velumo::test {

// A table of contract cases of one interface, each run against the fake and
// against the real implementation: a case gets a fresh subject that wraps
// one of them.
template <typename Subject>
using ContractCase = std::pair<const char*, std::function<void(Subject&)>>;

// For a _data() function: the rows "<fakeName>: <case>" and
// "<realName>: <case>", with the columns "real" and "index".
template <typename Subject>
void addContractRows(const QList<ContractCase<Subject>>& cases, const char* fakeName,
                     const char* realName) {
    QTest::addColumn<bool>("real");
    QTest::addColumn<int>("index");
    for (bool real : {false, true}) {
        for (int i = 0; i < cases.size(); ++i) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(
                QLatin1String(real ? realName : fakeName), QLatin1String(cases.at(i).first))))
                << real << i;
        }
    }
}

// Runs the current row's case on a new Real or Fake subject; nothing more
// when making the subject failed the test.
template <typename Fake, typename Real, typename Subject>
void runContractRow(const QList<ContractCase<Subject>>& cases) {
    QFETCH(bool, real);
    QFETCH(int, index);
    std::unique_ptr<Subject> subject;
    if (real)
        subject = std::make_unique<Real>();
    else
        subject = std::make_unique<Fake>();
    if (QTest::currentTestFailed())
        return;
    cases.at(index).second(*subject);
}

} // namespace velumo::test
