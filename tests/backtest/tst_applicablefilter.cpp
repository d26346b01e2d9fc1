// The grid's criteria read one by one for a history file's service: those the service has no words for
// are named and left out, the others make the filter the buyers would read.
#include "backtest/ApplicableFilter.h"
#include "filter/CriteriaColumns.h"
#include "platform/AppError.h"

#include <QtTest>

namespace {

// "4=A B": the value row of column 4 (Grade).
GridCells cellsOf(const QStringList &values)
{
    // Turns "column=value" strings into a grid with each value in kValueRow of its column, split
    // at the first '=' so the value may hold spaces: "4=A B" puts "A B" in column 4.
    GridCells cells;
    for (const QString &value : values) {
        const qsizetype equals = value.indexOf(QLatin1Char('='));
        cells.setCell(value.left(equals).toInt(), kValueRow, value.mid(equals + 1).toLatin1());
    }
    return cells;
}

} // namespace

class TestApplicableFilter : public QObject
{
    Q_OBJECT

private slots:
    // Each row sets some value cells and picks the file's service, then gives the criteria
    // expected to be left out and the grades and purposes expected in the filter; QCOMPARE on
    // these lists is order-sensitive.
    void criteriaLeftOut_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("prosper"); // the file's service
        QTest::addColumn<QStringList>("leftOut");
        QTest::addColumn<QList<QByteArray>>("grades");
        QTest::addColumn<QList<QByteArray>>("purposes");
        QTest::addRow("nothing set") << QStringList() << true << QStringList() << QList<QByteArray>()
                                     << QList<QByteArray>();
        QTest::addRow("grade both services have") << QStringList{"4=A C"} << true << QStringList()
                                                  << QList<QByteArray>{"A", "C"} << QList<QByteArray>();
        // G is the only word Prosper lacks, yet the whole Grade criterion goes, A included, so
        // grades comes out empty rather than {A}.
        QTest::addRow("Lending Club's grade G on Prosper")
            << QStringList{"4=A G"} << true << QStringList{"Grade"} << QList<QByteArray>()
            << QList<QByteArray>();
        // Dropping Grade does not touch the other criteria: Purpose "car" still reaches the
        // filter.
        QTest::addRow("Prosper's rating on Lending Club")
            << QStringList{"4=AA", "9=car"} << false << QStringList{"Grade"} << QList<QByteArray>()
            << QList<QByteArray>{"car"};
        QTest::addRow("Lending Club's purpose and home on Prosper")
            << QStringList{"5=RENT", "9=credit_card", "4=B"} << true
            << QStringList{"HomeOwnership", "Purpose"} << QList<QByteArray>{"B"} << QList<QByteArray>();
        QTest::addRow("Prosper's category on its own file")
            << QStringList{"9=debt_consolidation"} << true << QStringList() << QList<QByteArray>()
            << QList<QByteArray>{"debt_consolidation"};
        // Text where a number belongs is left out like an unknown word, while Grade A beside it is
        // kept.
        QTest::addRow("text in a number criterion")
            << QStringList{"6=many", "4=A"} << false << QStringList{"InqLast6Mths"} << QList<QByteArray>{"A"}
            << QList<QByteArray>();
    }
    void criteriaLeftOut()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, prosper);
        QFETCH(QStringList, leftOut);
        QFETCH(QList<QByteArray>, grades);
        QFETCH(QList<QByteArray>, purposes);
        const ApplicableFilter applied =
            applicableFilter(cellsOf(values), prosper ? ServiceKind::Prosper : ServiceKind::LendingClub);
        QCOMPARE(applied.leftOut, leftOut);
        QCOMPARE(applied.filter.grades, grades);
        QCOMPARE(applied.filter.purposes, purposes);
        // No row gives column 6 a number, so maxInqLast6Mths stays unset whether that column is
        // empty or holds text.
        QVERIFY(!applied.filter.maxInqLast6Mths);
    }

    // The criteria that are kept keep their bounds as the buyers read them.
    void keptCriteriaKeepTheirBounds()
    {
        // On Prosper, G drops Grade, while "3=1" still becomes a Delinq2yrs maximum of 1 and
        // "10=36" a 36-month term.
        const ApplicableFilter applied =
            applicableFilter(cellsOf({"4=G", "3=1", "10=36"}), ServiceKind::Prosper);
        QCOMPARE(applied.leftOut, QStringList{"Grade"});
        QCOMPARE(applied.filter.maxDelinq2Yrs, std::optional<int>(1));
        QCOMPARE(applied.filter.terms, QList<int>{36});
    }
};

QTEST_GUILESS_MAIN(TestApplicableFilter)
#include "tst_applicablefilter.moc"
