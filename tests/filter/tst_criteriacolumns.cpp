// The criteria columns: column table, vocabularies, check-list text rules and the editor colour rule.
#include "filter/CriteriaColumns.h"

#include <QtTest>

using Texts = QList<QByteArray>;

namespace {
// Builds a Texts list from string literals so expected item lists can be written inline. An empty
// initializer list gives an empty list, the same as Texts().
Texts texts(std::initializer_list<const char *> list)
{
    Texts result;
    for (const char *t : list)
        result << QByteArray(t);
    return result;
}
} // namespace

// Every slot that has a matching _data slot runs once per row added there, with QFETCH reading
// that row's columns by name and type.
class TestCriteriaColumns : public QObject
{
    Q_OBJECT

private slots:
    // One row per criteria column, 0 to 10. The count includes the leading "blank" item. For
    // example, state is 52: blank plus the 51 codes checked below. Rate is 97: blank, 95 rates
    // from 5.00 to 28.50 in steps of 0.25, and a trailing empty item at index 96. Amount is 36:
    // blank, 34 amounts from 2000 to 35000, and an empty item at 35.
    void columns_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QByteArray>("heading");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("editor");
        QTest::addColumn<bool>("checkList");
        QTest::addColumn<bool>("inherits");
        QTest::addColumn<int>("count");

        QTest::addRow("state") << 0 << QByteArray("addrState <>") << 81 << QByteArray("CheckListCellEditor1")
                               << true << false << 52;
        QTest::addRow("income") << 1 << QByteArray("AnnualInc >=") << 86 << QByteArray("ComboCellEditor1")
                                << false << false << 16;
        QTest::addRow("employment") << 2 << QByteArray("EmpLength >=") << 94 << QByteArray("ComboCellEditor2")
                                    << false << false << 12;
        // Delinquencies is the only row whose editor takes the cell's properties, which matches
        // the editorLooks row that gives it the column's font.
        QTest::addRow("delinquencies")
            << 3 << QByteArray("Delinq2yrs <=") << 90 << QByteArray("ComboCellEditor3") << false << true << 7;
        QTest::addRow("grade") << 4 << QByteArray("Grade") << 63 << QByteArray("CheckListCellEditor6") << true
                               << false << 8;
        QTest::addRow("home") << 5 << QByteArray("HomeOwnership") << 102 << QByteArray("CheckListCellEditor2")
                              << true << false << 5;
        QTest::addRow("inquiries") << 6 << QByteArray("InqLast6Mths <=") << 109
                                   << QByteArray("ComboCellEditor4") << false << false << 11;
        QTest::addRow("rate") << 7 << QByteArray("IntRate >=") << 85 << QByteArray("ComboCellEditor5")
                              << false << false << 97;
        QTest::addRow("amount") << 8 << QByteArray("LoanAmount <=") << 101 << QByteArray("ComboCellEditor6")
                                << false << false << 36;
        QTest::addRow("purpose") << 9 << QByteArray("Purpose") << 155 << QByteArray("CheckListCellEditor3")
                                 << true << false << 14;
        QTest::addRow("term") << 10 << QByteArray("Term") << 81 << QByteArray("CheckListCellEditor4") << true
                              << false << 3;
    }
    // Checks that the column table and the separate heading list agree column by column, and that
    // every vocabulary starts with "blank".
    void columns()
    {
        QFETCH(int, col);
        QFETCH(QByteArray, heading);
        QFETCH(int, width);
        QFETCH(QByteArray, editor);
        QFETCH(bool, checkList);
        QFETCH(bool, inherits);
        QFETCH(int, count);

        // The table size is checked on every row, so a shorter table fails here before at(col)
        // could index past its end.
        QCOMPARE(criteriaColumns().size(), kCriteriaColumnCount);
        const CriteriaColumn &column = criteriaColumns().at(col);
        QCOMPARE(column.heading, heading);
        QCOMPARE(criteriaHeadings().at(col), heading);
        QCOMPARE(column.width, width);
        QCOMPARE(column.editorName, editor);
        QCOMPARE(column.kind == EditorKind::CheckList, checkList);
        QCOMPARE(column.editorInheritsCellProps, inherits);
        QCOMPARE(column.items.size(), count);
        QCOMPARE(column.items.first(), QByteArray("blank"));
    }

    // Picks the boundary items of each vocabulary. Income runs in steps of 10000 up to index 10
    // (100000), then in steps of 20000 from 120000 at index 11 to 200000 at index 15.
    void vocabularyItems_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("item");

        QTest::addRow("first state") << 0 << 1 << QByteArray("AK");
        QTest::addRow("New York before Ohio") << 0 << 35 << QByteArray("NY");
        QTest::addRow("last state") << 0 << 51 << QByteArray("WY");
        QTest::addRow("income steps of 10000 end") << 1 << 10 << QByteArray("100000");
        QTest::addRow("income steps of 20000 begin") << 1 << 11 << QByteArray("120000");
        QTest::addRow("income last") << 1 << 15 << QByteArray("200000");
        QTest::addRow("employment last") << 2 << 11 << QByteArray("10");
        QTest::addRow("first rate") << 7 << 1 << QByteArray("5.00");
        // Rate items keep two decimals: index 11 is 5.00 + 10 × 0.25 = 7.50.
        QTest::addRow("rate with two decimals") << 7 << 11 << QByteArray("7.50");
        QTest::addRow("last rate") << 7 << 95 << QByteArray("28.50");
        // A default QByteArray is compared here, so the last rate item must be empty, not merely
        // short.
        QTest::addRow("rate list ends empty") << 7 << 96 << QByteArray();
        QTest::addRow("first amount") << 8 << 1 << QByteArray("2000");
        QTest::addRow("last amount") << 8 << 34 << QByteArray("35000");
        QTest::addRow("amount list ends empty") << 8 << 35 << QByteArray();
        QTest::addRow("purpose car") << 9 << 11 << QByteArray("car");
        QTest::addRow("term 60") << 10 << 2 << QByteArray("60");
    }
    // at(index) asserts on an out-of-range index, so each row's index must stay below the counts
    // given in columns_data.
    void vocabularyItems()
    {
        QFETCH(int, col);
        QFETCH(int, index);
        QFETCH(QByteArray, item);
        const QByteArray actual = criteriaColumns().at(col).items.at(index);
        QCOMPARE(actual, item);
    }

    // Drops "blank" and checks what is left. A set of 51 entries built from 51 codes proves there
    // are no duplicates. Each code must be exactly two uppercase letters, and the list must be in
    // ascending byte order.
    void stateCodesAreUniquePairsOfCapitals()
    {
        const Texts states = criteriaColumns().at(0).items.mid(1);
        QCOMPARE(QSet<QByteArray>(states.begin(), states.end()).size(), 51);
        for (const QByteArray &code : states) {
            QCOMPARE(code.size(), 2);
            // The cast to uchar keeps a negative char from reaching std::isupper, where a negative
            // argument other than EOF is undefined behaviour.
            QVERIFY2(std::isupper(uchar(code.at(0))) && std::isupper(uchar(code.at(1))), code.constData());
        }
        QVERIFY(std::is_sorted(states.begin(), states.end()));
    }

    // The check-list round trip: ticks from the cell, the user's clicks, then the text written back.
    void checkListText_data()
    {
        // Each row gives the column, the cell text read in, the items the user clicks (each click
        // toggles that item), the items expected ticked (in list order), and the text expected to
        // be written back.
        addRoundTripColumns();

        // Under Lending Club's rule an item is found anywhere inside the cell text. So the cell
        // "credit_card " ticks both credit_card and car, and the text written back names both,
        // each followed by a space.
        QTest::addRow("car occurs inside credit_card")
            << 9 << QByteArray("credit_card ") << Texts() << texts({"credit_card", "car"})
            << QByteArray("credit_card car ");
        // Runs once for each check-list column: 0, 4, 5, 9 and 10.
        for (int col : {0, 4, 5, 9, 10})
            QTest::addRow("blank alone in column %d", col)
                << col << QByteArray("blank ") << Texts() << texts({"blank"}) << QByteArray("blank ");
        // Finding works across commas, but the written text uses spaces and follows the list
        // order, so "NY,CA" comes back as "CA NY ".
        QTest::addRow("comma-joined states")
            << 0 << QByteArray("NY,CA") << Texts() << texts({"CA", "NY"}) << QByteArray("CA NY ");
        QTest::addRow("list order, not click order")
            << 0 << QByteArray() << texts({"NY", "CA"}) << texts({"CA", "NY"}) << QByteArray("CA NY ");
        // Clicking blank beside A and B leaves all three ticked, yet the written text holds only
        // "blank ".
        QTest::addRow("blank wins over other ticks") << 4 << QByteArray("A B ") << texts({"blank"})
                                                     << texts({"blank", "A", "B"}) << QByteArray("blank ");
        // Clicking both ticked items unticks them, and no ticks writes an empty QByteArray, not a
        // lone space.
        QTest::addRow("nothing ticked writes empty")
            << 4 << QByteArray("A B ") << texts({"A", "B"}) << Texts() << QByteArray();
        QTest::addRow("empty cell ticks nothing") << 5 << QByteArray() << Texts() << Texts() << QByteArray();
        // "rent" and "Own" differ only in case from the home items in the list, and they tick
        // nothing.
        QTest::addRow("case-sensitive") << 5 << QByteArray("rent Own") << Texts() << Texts() << QByteArray();
        QTest::addRow("both terms") << 10 << QByteArray("60 36") << Texts() << texts({"36", "60"})
                                    << QByteArray("36 60 ");
        // CONDO is not in column 5's list and is lost on the way back.
        QTest::addRow("unknown words dropped")
            << 5 << QByteArray("RENT,CONDO") << Texts() << texts({"RENT"}) << QByteArray("RENT ");
    }
    // Uses Lending Club's columns together with Lending Club's tick rule.
    void checkListText() { roundTrip(ServiceKind::LendingClub); }

    // Prosper's words hold one another, so its lists find whole words only and write back what they read.
    void prosperCheckListText_data()
    {
        // Uses the same five columns as the Lending Club round trip, so roundTrip can fetch them
        // unchanged.
        addRoundTripColumns();
        QTest::addRow("AA is not A") << 4 << QByteArray("AA ") << Texts() << texts({"AA"})
                                     << QByteArray("AA ");
        // A, found as a whole word, must not also tick AA, although A occurs inside AA.
        QTest::addRow("A alone is not AA")
            << 4 << QByteArray("A HR ") << Texts() << texts({"A", "HR"}) << QByteArray("A HR ");
        QTest::addRow("NO_MORTGAGE is not MORTGAGE") << 5 << QByteArray("NO_MORTGAGE ") << Texts()
                                                     << texts({"NO_MORTGAGE"}) << QByteArray("NO_MORTGAGE ");
        // The click adds MORTGAGE to the tick that NO_MORTGAGE already has. List order puts
        // MORTGAGE first in the written text.
        QTest::addRow("ticking MORTGAGE beside NO_MORTGAGE")
            << 5 << QByteArray("NO_MORTGAGE ") << texts({"MORTGAGE"}) << texts({"MORTGAGE", "NO_MORTGAGE"})
            << QByteArray("MORTGAGE NO_MORTGAGE ");
        QTest::addRow("other is not inside another word")
            << 9 << QByteArray("business ") << Texts() << texts({"business"}) << QByteArray("business ");
        QTest::addRow("categories in list order")
            << 9 << QByteArray("rv auto debt_consolidation") << Texts()
            << texts({"debt_consolidation", "auto", "rv"}) << QByteArray("debt_consolidation auto rv ");
        // Prosper's category list has neither word, so the written text is empty and the cell's
        // old words are dropped.
        QTest::addRow("Lending Club words are not Prosper's")
            << 9 << QByteArray("credit_card car ") << Texts() << Texts() << QByteArray();
        QTest::addRow("terms 24 and 48")
            << 10 << QByteArray("48 24 ") << Texts() << texts({"24", "48"}) << QByteArray("24 48 ");
        QTest::addRow("blank alone") << 4 << QByteArray("blank ") << Texts() << texts({"blank"})
                                     << QByteArray("blank ");
        // Unlike Lending Club's comma-joined states, "A,B" is one word here, and it matches no
        // item.
        QTest::addRow("comma-joined words are one word")
            << 4 << QByteArray("A,B ") << Texts() << Texts() << QByteArray();
        // Column 0 keeps Lending Club's list under Prosper's rule. Space-separated codes are still
        // found, and the clicked AK joins them in list order.
        QTest::addRow("states still found as words") << 0 << QByteArray("CA NY ") << texts({"AK"})
                                                     << texts({"AK", "CA", "NY"}) << QByteArray("AK CA NY ");
    }
    void prosperCheckListText() { roundTrip(ServiceKind::Prosper); }

    // Only the four lists that name things differently change; everything else is Lending Club's.
    void prosperColumns_data()
    {
        QTest::addColumn<int>("col");
        // When words holds items, Prosper's list must be "blank" followed by exactly those words
        // in that order.
        QTest::addColumn<Texts>("words"); // after "blank"; empty: Lending Club's list

        QTest::addRow("state") << 0 << Texts();
        QTest::addRow("income") << 1 << Texts();
        QTest::addRow("rate") << 7 << Texts();
        QTest::addRow("amount") << 8 << Texts();
        QTest::addRow("rating") << 4 << texts({"AA", "A", "B", "C", "D", "E", "HR"});
        QTest::addRow("mortgage") << 5 << texts({"MORTGAGE", "NO_MORTGAGE"});
        QTest::addRow("terms") << 10 << texts({"24", "36", "48", "60"});
        QTest::addRow("categories") << 9
                                    << texts({"debt_consolidation",
                                              "home_improvement",
                                              "business",
                                              "personal_loan",
                                              "student_use",
                                              "auto",
                                              "other",
                                              "baby_adoption",
                                              "boat",
                                              "cosmetic_procedures",
                                              "engagement_ring",
                                              "green_loans",
                                              "household_expenses",
                                              "large_purchases",
                                              "medical_dental",
                                              "motorcycle",
                                              "rv",
                                              "taxes",
                                              "vacation",
                                              "wedding_loans",
                                              "special_occasion"});
    }
    // Every column property except items must equal Lending Club's. The address comparison shows
    // that the call without a service returns the same Lending Club table object.
    void prosperColumns()
    {
        QFETCH(int, col);
        QFETCH(Texts, words);

        const CriteriaColumn &lendingClub = criteriaColumns().at(col);
        QCOMPARE(&criteriaColumns(ServiceKind::LendingClub), &criteriaColumns());
        QCOMPARE(criteriaColumns(ServiceKind::Prosper).size(), kCriteriaColumnCount);
        const CriteriaColumn &prosper = criteriaColumns(ServiceKind::Prosper).at(col);
        QCOMPARE(prosper.heading, lendingClub.heading);
        QCOMPARE(prosper.width, lendingClub.width);
        QCOMPARE(prosper.editorName, lendingClub.editorName);
        QCOMPARE(prosper.kind, lendingClub.kind);
        QCOMPARE(prosper.editorInheritsCellProps, lendingClub.editorInheritsCellProps);
        QCOMPARE(prosper.items, words.isEmpty() ? lendingClub.items : Texts{"blank"} + words);
    }

private:
    // Shared by both round-trip _data slots, so the column names and types must match the QFETCH
    // calls in roundTrip.
    static void addRoundTripColumns()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<Texts>("clicks");
        QTest::addColumn<Texts>("ticked");
        QTest::addColumn<QByteArray>("written");
    }

    // Ticks come from the cell under the service's rule, with one tick per item. Each click
    // toggles its item's tick, and the ticked items are collected in list order. For example, in
    // the row "list order, not click order" the empty cell ticks nothing, the clicks tick NY and
    // then CA, and the collection and written text both give CA then NY.
    static void roundTrip(ServiceKind service)
    {
        QFETCH(int, col);
        QFETCH(QByteArray, cell);
        QFETCH(Texts, clicks);
        QFETCH(Texts, ticked);
        QFETCH(QByteArray, written);

        const Texts &items = criteriaColumns(service).at(col).items;
        // The third argument selects the matching rule. emptyItemNeverTicks below calls the
        // two-argument form.
        QList<bool> ticks = ticksFromCell(items, cell, tickRule(service));
        QCOMPARE(ticks.size(), items.size());
        for (const QByteArray &click : clicks) {
            const qsizetype i = items.indexOf(click);
            // A click must name an item in the list. On failure, QVERIFY returns from roundTrip,
            // which each slot calls last.
            QVERIFY(i >= 0);
            ticks[i] = !ticks[i];
        }
        Texts actual;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (ticks.at(i))
                actual << items.at(i);
        }
        QCOMPARE(actual, ticked);
        QCOMPARE(cellTextFromTicks(items, ticks), written);
    }

private slots:
    // An empty item is contained in any text, so a search by substring alone would tick it. The
    // rate list ends with such an item, and the expectation is that it stays unticked, as does
    // blank.
    void emptyItemNeverTicks()
    {
        const QList<bool> ticks = ticksFromCell(texts({"blank", ""}), "7.10");
        QCOMPARE(ticks, QList<bool>({false, false}));
    }

    // before is the colour drawEditorColour gives; after is the background editorLook gives. Odd
    // rows are grey and even rows are window-coloured in column 5. Grade stays window-coloured on
    // row 1. Delinquencies changes from window to button face and takes the column's font. Column
    // 11, past the last criterion, is grey.
    void editorLooks_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("before"); // colour given before the column shows its editor
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("columnFont");

        // Held as int because the test columns are declared as int. The slot casts the results
        // back to int to compare them.
        const int window = int(EditorColour::Window);
        const int grey = int(EditorColour::Grey);
        const int face = int(EditorColour::ButtonFace);
        QTest::addRow("state column grey") << 0 << 1 << grey << grey << false;
        QTest::addRow("employment grey") << 2 << 1 << grey << grey << false;
        QTest::addRow("delinquencies take the column's look") << 3 << 1 << window << face << true;
        QTest::addRow("grade window-coloured") << 4 << 1 << window << window << false;
        QTest::addRow("home grey") << 5 << 1 << grey << grey << false;
        QTest::addRow("term grey") << 10 << 1 << grey << grey << false;
        QTest::addRow("even row window-coloured") << 5 << 2 << window << window << false;
        QTest::addRow("odd row below grey") << 5 << 3 << grey << grey << false;
        QTest::addRow("column without criterion") << 11 << 1 << grey << grey << false;
    }
    void editorLooks()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, columnFont);
        QCOMPARE(int(drawEditorColour(col, row)), before);
        const EditorLook look = editorLook(col, row);
        QCOMPARE(int(look.background), after);
        QCOMPARE(look.columnFont, columnFont);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestCriteriaColumns)
#include "tst_criteriacolumns.moc"
