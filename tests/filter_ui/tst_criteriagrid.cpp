// The criteria grid driven as a user drives it: clicks and keys open the list editors, ending them writes
// the cell.
#include "FocusShown.h"
#include "filter/ProsperValues.h"
#include "filter/ui/CriteriaGrid.h"
#include "platform/ui/BoundedTextItem.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Contrast.h"
#include "platform/ui/Scale.h"

#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Row 0 holds the headings and row 1 the values that the editors change.
constexpr int kValueRow = 1;
}

class TestCriteriaGrid : public QObject
{
    Q_OBJECT

private:
    // Owns the grid and the line edit through its layout, so deleting it in cleanup frees them as
    // well.
    QWidget *window_ = nullptr;
    CriteriaGrid *grid_ = nullptr;
    // A focus target outside the grid, used to end an edit by taking the focus away.
    QLineEdit *elsewhere_ = nullptr;

    void click(int col, int row)
    {
        // Each row is drawn on its own surface, and cellRect is relative to that surface, so the
        // click lands at the cell's centre.
        QTest::mouseClick(grid_->cellSurface(row), Qt::LeftButton, {}, grid_->cellRect(col, row).center());
    }
    // The first click makes the cell current, the second opens its editor.
    QWidget *openByClicks(int col)
    {
        click(col, kValueRow);
        click(col, kValueRow);
        return grid_->activeEditor();
    }
    // Keys go where the focus is, as the keyboard's do: after the first one that may be the editor.
    void pressOnGrid(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    void type(const QString &text)
    {
        // Each character is sent as a Latin-1 key, so the typed text must be Latin-1.
        for (QChar ch : text)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }

private slots:
    void init()
    {
        // A fresh window for each test, so no editor, focus or cell state carries over between
        // tests.
        window_ = new QWidget;
        auto *layout = new QVBoxLayout(window_);
        grid_ = new CriteriaGrid;
        grid_->setMinimumSize(scaled(1108, grid_), scaled(264, grid_));
        elsewhere_ = new QLineEdit;
        layout->addWidget(grid_);
        layout->addWidget(elsewhere_);
        window_->show();
        // Waiting for activation lets focus and key events reach the grid.
        QVERIFY(QTest::qWaitForWindowActive(window_));
        grid_->setFocus();
    }
    void cleanup()
    {
        delete window_;
        window_ = nullptr;
    }

    void startsWithHeadingsAndEmptyValues()
    {
        // A new grid has 11 criteria columns and 2 rows, with the current cell on the first value
        // cell.
        QCOMPARE(grid_->columnCount(), 11);
        QCOMPARE(grid_->rowCount(), 2);
        QCOMPARE(grid_->cell(0, 0), QByteArray("addrState <>"));
        QCOMPARE(grid_->cell(10, 0), QByteArray("Term"));
        for (int col = 0; col < 11; ++col)
            QCOMPARE(grid_->cell(col, kValueRow), QByteArray());
        QCOMPARE(grid_->currentColumn(), 0);
        QCOMPARE(grid_->currentRow(), kValueRow);
    }

    void cellsKeepShapeAndBytes()
    {
        GridCells cells(3, 3);
        cells.setCell(0, 0, "heading");
        cells.setCell(1, 1, "\xe9t\xe9 "); // single-byte text survives the widget
        // setCells keeps a line break, unlike the editors, which strip them.
        cells.setCell(2, 2, "a\nb");
        grid_->setCells(cells);
        QCOMPARE(grid_->cells(), cells);
        // Writes outside the grid's shape are ignored and do not grow it, and reading outside
        // gives an empty cell.
        grid_->setCell(5, 1, "outside");
        grid_->setCell(0, 3, "outside");
        QCOMPARE(grid_->cells(), cells);
        QCOMPARE(grid_->cell(5, 1), QByteArray());
    }

    void clickedDropDownWritesChosenItem()
    {
        QWidget *editor = openByClicks(7);
        auto *combo = qobject_cast<ComboCellEditor *>(editor);
        QVERIFY(combo);
        QCOMPARE(combo->objectName(), QStringLiteral("ComboCellEditor5"));
        // Column 7's drop-down offers 97 items, and item 1 is "5.00".
        QCOMPARE(combo->count(), 97);
        QCOMPARE(combo->itemText(1), QStringLiteral("5.00"));
        pressOnGrid(Qt::Key_Down); // Up and Down choose inside the editor
        pressOnGrid(Qt::Key_Down);
        // After two Down presses the choice is item 1.
        QCOMPARE(combo->currentText(), QStringLiteral("5.00"));
        // Return ends the edit, writes the chosen text and gives the focus back to the grid.
        pressOnGrid(Qt::Key_Return);
        QCOMPARE(grid_->activeEditor(), nullptr);
        QCOMPARE(grid_->cell(7, kValueRow), QByteArray("5.00"));
        QVERIFY(grid_->isAncestorOf(QApplication::focusWidget()));
    }

    void typedTextIsKeptAsTyped_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("after");

        // A rate not in the list is written as typed.
        QTest::addRow("rate not in the list") << 7 << QByteArray("9.00") << "7.1" << QByteArray("7.1");
        // A prefix of a list item is not completed to that item.
        QTest::addRow("prefix of a list item") << 8 << QByteArray() << "3" << QByteArray("3");
        QTest::addRow("anything") << 1 << QByteArray("50000") << "lots" << QByteArray("lots");
    }
    void typedTextIsKeptAsTyped()
    {
        QFETCH(int, col);
        QFETCH(QByteArray, before);
        QFETCH(QString, typed);
        QFETCH(QByteArray, after);
        grid_->setCell(col, kValueRow, before);
        grid_->setCurrentCell(col, kValueRow);
        // Typing on the current cell opens its editor, and the typed text replaces the old value.
        type(typed);
        QVERIFY(qobject_cast<ComboCellEditor *>(grid_->activeEditor()));
        elsewhere_->setFocus(); // the edit ends when the editor loses the focus
        QCOMPARE(grid_->activeEditor(), nullptr);
        QCOMPARE(grid_->cell(col, kValueRow), after);
    }

    void endEditWritesTheOpenEditor()
    {
        grid_->setCurrentCell(10, kValueRow);
        // "6" opens column 10's check list at the first item starting with 6, and Space ticks it.
        type("6");
        auto *list = qobject_cast<CheckListCellEditor *>(grid_->activeEditor());
        QVERIFY(list);
        pressOnGrid(Qt::Key_Space);
        grid_->endEdit();
        QCOMPARE(grid_->activeEditor(), nullptr);
        // A check list writes its ticked words, each followed by a space.
        QCOMPARE(grid_->cell(10, kValueRow), QByteArray("60 "));
        grid_->endEdit(); // nothing open: nothing happens
        QCOMPARE(grid_->cell(10, kValueRow), QByteArray("60 "));
    }

    void choosingEmptyLastItemEmptiesCell()
    {
        grid_->setCell(8, kValueRow, "5000");
        auto *combo = qobject_cast<ComboCellEditor *>(openByClicks(8));
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QStringLiteral("5000"));
        // The last item is empty, so choosing it empties the cell.
        combo->setCurrentIndex(combo->count() - 1);
        pressOnGrid(Qt::Key_Return);
        QCOMPARE(grid_->cell(8, kValueRow), QByteArray());
    }

    void clickedCheckListTicksFromCellAndWritesListOrder()
    {
        // The cell's comma-separated words are ticked when the list opens, though the list writes
        // spaces.
        grid_->setCell(0, kValueRow, "NY,CA");
        auto *list = qobject_cast<CheckListCellEditor *>(openByClicks(0));
        QVERIFY(list);
        QCOMPARE(list->objectName(), QStringLiteral("CheckListCellEditor1"));
        QCOMPARE(list->count(), 52);
        QVERIFY(list->checked(5));  // CA
        QVERIFY(list->checked(35)); // NY
        QVERIFY(!list->checked(0));
        QCOMPARE(list->ticks().count(true), 2);

        const QRect cell = grid_->cellRect(0, kValueRow);
        const QPoint cellTopLeft = grid_->cellSurface(kValueRow)->mapTo(window_, cell.topLeft());
        // The list drops right below the cell, with the same left edge and width.
        QCOMPARE(list->mapTo(window_, QPoint(0, 0)).x(), cellTopLeft.x());
        QCOMPARE(list->mapTo(window_, QPoint(0, 0)).y(), cellTopLeft.y() + cell.height());
        QCOMPARE(list->width(), cell.width());

        QListWidgetItem *alaska = list->item(1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(alaska).center());
        QVERIFY(list->checked(1));
        click(1, kValueRow); // clicking elsewhere in the grid ends the edit
        QCOMPARE(grid_->activeEditor(), nullptr);
        // Ticks are written in list order, not the order the cell held them: AK before CA before
        // NY.
        QCOMPARE(grid_->cell(0, kValueRow), QByteArray("AK CA NY "));
        QCOMPARE(grid_->currentColumn(), 1);
    }

    void checkListKeysTickAndArrowsMove()
    {
        grid_->setCurrentCell(4, kValueRow);
        type("a"); // opens the grade list, which goes to the item the letter starts
        auto *list = qobject_cast<CheckListCellEditor *>(grid_->activeEditor());
        QVERIFY(list);
        QCOMPARE(list->objectName(), QStringLiteral("CheckListCellEditor6"));
        // Space ticks the item "a" led to, Down moves, and Space ticks the next item, giving "A B
        // ".
        pressOnGrid(Qt::Key_Space);
        pressOnGrid(Qt::Key_Down);
        pressOnGrid(Qt::Key_Space);
        pressOnGrid(Qt::Key_Tab); // Tab does not end the edit
        QCOMPARE(grid_->activeEditor(), list);
        // Right leaves a check list at once and moves to the next column, unlike a drop-down.
        pressOnGrid(Qt::Key_Right);
        QCOMPARE(grid_->activeEditor(), nullptr);
        QCOMPARE(grid_->cell(4, kValueRow), QByteArray("A B "));
        QCOMPARE(grid_->currentColumn(), 5);
    }

    // With Prosper's words a list offers them and an edit that changes nothing writes the cell back as it
    // was, although "A" lies inside "AA" and "MORTGAGE" inside "NO_MORTGAGE".
    void prosperListsRoundTripUnchanged_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("editorName");
        QTest::addColumn<QStringList>("offered"); // after "blank"
        QTest::addColumn<QStringList>("ticked");

        QTest::addRow("rating AA") << 4 << QByteArray("AA ") << "CheckListCellEditor6"
                                   << QStringList{"AA", "A", "B", "C", "D", "E", "HR"} << QStringList{"AA"};
        QTest::addRow("no mortgage") << 5 << QByteArray("NO_MORTGAGE ") << "CheckListCellEditor2"
                                     << QStringList{"MORTGAGE", "NO_MORTGAGE"} << QStringList{"NO_MORTGAGE"};
        QStringList categories; // their order and words are checked with the columns themselves
        for (const QByteArray &word : kProsperCategories)
            categories << QString::fromLatin1(word);
        QTest::addRow("purposes, the last column but one")
            << 9 << QByteArray("cosmetic_procedures ") << "CheckListCellEditor3" << categories
            << QStringList{"cosmetic_procedures"};
        QTest::addRow("terms") << 10 << QByteArray("24 60 ") << "CheckListCellEditor4"
                               << QStringList{"24", "36", "48", "60"} << QStringList{"24", "60"};
    }
    void prosperListsRoundTripUnchanged()
    {
        QFETCH(int, col);
        QFETCH(QByteArray, cell);
        QFETCH(QString, editorName);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, ticked);

        // Switching the service kind changes the words the lists offer.
        grid_->setService(ServiceKind::Prosper);
        grid_->setCell(col, kValueRow, cell);
        auto *list = qobject_cast<CheckListCellEditor *>(openByClicks(col));
        QVERIFY(list);
        QCOMPARE(list->objectName(), editorName);
        QStringList items;
        QStringList checked;
        for (int i = 0; i < list->count(); ++i) {
            items << list->item(i)->text();
            if (list->checked(i))
                checked << list->item(i)->text();
        }
        // Every list opens with "blank" before the service's words.
        QCOMPARE(items, QStringList{"blank"} + offered);
        QCOMPARE(checked, ticked);
        // Every word shows whole, though the column was sized for Lending Club's shorter ones.
        for (int i = 0; i < list->count(); ++i) {
            const QRect shown = list->visualItemRect(list->item(i));
            QVERIFY2(shown.width() >= list->sizeHintForColumn(0) && shown.right() < list->viewport()->width(),
                     qPrintable(list->item(i)->text()));
        }
        // The list stays inside its parent widget.
        QVERIFY(list->geometry().right() < list->parentWidget()->width());
        pressOnGrid(Qt::Key_Return);
        QCOMPARE(grid_->activeEditor(), nullptr);
        // No change means no change to the cell: "AA " does not also tick "A".
        QCOMPARE(grid_->cell(col, kValueRow), cell);
    }

    void dropDownArrowsLeaveOnlyAtTheEnds()
    {
        grid_->setCell(2, kValueRow, "4");
        grid_->setCurrentCell(2, kValueRow);
        QWidget *editor = openByClicks(2);
        QVERIFY(qobject_cast<ComboCellEditor *>(editor));
        pressOnGrid(Qt::Key_Right); // the whole text is selected: the caret just moves
        QCOMPARE(grid_->activeEditor(), editor);
        // Tab does not end a drop-down edit either.
        pressOnGrid(Qt::Key_Tab);
        QCOMPARE(grid_->activeEditor(), editor);
        pressOnGrid(Qt::Key_Left); // caret before the last character
        QCOMPARE(grid_->activeEditor(), editor);
        // With the caret at the start, Left leaves the editor for column 1 and keeps the cell's
        // text.
        pressOnGrid(Qt::Key_Left);
        QCOMPARE(grid_->activeEditor(), nullptr);
        QCOMPARE(grid_->currentColumn(), 1);
        QCOMPARE(grid_->cell(2, kValueRow), QByteArray("4"));
    }

    void editorColours_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("role");

        QTest::addRow("state list grey") << 0 << "grey";
        QTest::addRow("income grey") << 1 << "grey";
        QTest::addRow("delinquencies take the column's colour") << 3 << "face";
        QTest::addRow("grade window-coloured") << 4 << "window";
        QTest::addRow("purpose grey") << 9 << "grey";
    }
    void editorColours()
    {
        QFETCH(int, col);
        QFETCH(QString, role);
        QWidget *editor = openByClicks(col);
        QVERIFY(editor);
        // "grey" is a fixed mid grey, "face" the grid's button colour, and anything else the
        // grid's base colour.
        const QColor expected = role == "grey"   ? QColor(128, 128, 128)
                                : role == "face" ? grid_->palette().color(QPalette::Button)
                                                 : grid_->palette().color(QPalette::Base);
        QCOMPARE(editor->palette().color(QPalette::Base), expected);
        // An editor in the column's colour also takes the column's font.
        if (role == "face")
            QCOMPARE(editor->font(), grid_->cellFont(col));
    }

    void ownDrawEditorHandlerReplacesTheRule()
    {
        QList<int> seen;
        // The handler takes over placing and colouring editors: it receives the column, row and
        // editor and must show the editor itself.
        grid_->setDrawEditorHandler([&](int col, int row, QWidget *editor) {
            seen << col << row;
            grid_->showColumnEditor(col, row, editor);
        });
        QWidget *editor = openByClicks(1);
        QVERIFY(editor);
        QCOMPARE(seen, QList<int>({1, kValueRow}));
        // Without the default rule, column 1's editor keeps the base colour instead of the grey it
        // gets by default.
        QCOMPARE(editor->palette().color(QPalette::Base), grid_->palette().color(QPalette::Base));
    }

    void headingClickOpensNothing()
    {
        // mouseReleased fires on every release, with any button, on headings and on values.
        QSignalSpy released(grid_, &CriteriaGrid::mouseReleased);
        click(0, 0);
        click(0, 0);
        QCOMPARE(grid_->activeEditor(), nullptr);
        // Clicks on a heading neither open an editor nor change the current column.
        QCOMPARE(grid_->currentColumn(), 0);
        QCOMPARE(released.count(), 2);
        QTest::mouseClick(grid_->cellSurface(kValueRow), Qt::RightButton, {},
                          grid_->cellRect(3, kValueRow).center());
        QCOMPARE(released.count(), 3);
    }

    void columnsWithoutCriterionHaveNoEditor_data()
    {
        QTest::addColumn<int>("shrinkTo");
        QTest::addColumn<int>("growTo");
        QTest::addColumn<int>("col");

        // A column beyond the eleven criteria columns never gets an editor.
        QTest::addRow("beyond the eleven") << 11 << 12 << 11;
        // A criteria column removed and added back does not get its editor again.
        QTest::addRow("removed and added again") << 10 << 11 << 10;
    }
    void columnsWithoutCriterionHaveNoEditor()
    {
        QFETCH(int, shrinkTo);
        QFETCH(int, growTo);
        QFETCH(int, col);
        grid_->setColumnCount(shrinkTo);
        grid_->setColumnCount(growTo);
        QCOMPARE(grid_->columnCount(), growTo);
        QVERIFY(!grid_->hasEditor(col));
        QVERIFY(grid_->hasEditor(col - 1));
        QCOMPARE(openByClicks(col), nullptr);
        // Typing on such a column opens nothing and writes nothing.
        type("36");
        QCOMPARE(grid_->activeEditor(), nullptr);
        QCOMPARE(grid_->cell(col, kValueRow), QByteArray());
    }

    void checkListDropsBelowOrAbove_data()
    {
        QTest::addColumn<int>("gridHeight");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("where");

        // Row 1 with a 400-high grid has room for the whole list below the cell.
        QTest::addRow("room below") << 400 << 1 << "below";
        // With a 200-high grid the list still opens below, but shortened to fit.
        QTest::addRow("shortened below") << 200 << 1 << "shortened";
        // Row 2 of the 200-high grid opens the list upwards, ending at the cell's top.
        QTest::addRow("opened upwards") << 200 << 2 << "above";
    }
    void checkListDropsBelowOrAbove()
    {
        QFETCH(int, gridHeight);
        QFETCH(int, row);
        QFETCH(QString, where);
        grid_->setRowCount(3);
        grid_->setMinimumSize(scaled(1108, grid_), scaled(gridHeight, grid_));
        grid_->setMaximumHeight(scaled(gridHeight, grid_));
        window_->adjustSize();
        click(9, row);
        click(9, row);
        QWidget *list = grid_->activeEditor();
        QVERIFY(list);

        const QRect cell = grid_->cellRect(9, row);
        const int cellTop = grid_->cellSurface(row)->mapTo(window_, cell.topLeft()).y();
        const int top = list->mapTo(window_, QPoint(0, 0)).y();
        const int gridBottom = grid_->mapTo(window_, QPoint(0, grid_->height())).y();
        if (where == "above")
            QCOMPARE(top + list->height(), cellTop);
        else
            QCOMPARE(top, cellTop + cell.height());
        // Only the unshortened case has the full 150 scaled height.
        QCOMPARE(list->height() == scaled(150, grid_), where == "below");
        // In every case the list stays inside the grid.
        QVERIFY(top + list->height() <= gridBottom);
        QVERIFY(list->height() > 0);
    }
    // A filter file has no escape for a line break, so none may reach a cell, whatever way the text comes.
    void lineBreaksNeverReachTheCell_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QByteArray>("text");

        QTest::addRow("pasted with CR LF") << "paste" << QByteArray("50000\r\n");
        QTest::addRow("pasted with LF inside") << "paste" << QByteArray("500\n00");
        QTest::addRow("set as edit text") << "setEditText" << QByteArray("\r50000\r");
        QTest::addRow("inserted") << "insert" << QByteArray("50\r\n000");
        // The typed case types "50", then Ctrl+J and Ctrl+M, then "000".
        QTest::addRow("typed Ctrl+J and Ctrl+M") << "type" << QByteArray("50000");
        // A cell that holds a lone LF is set directly, and the editor has to strip it.
        QTest::addRow("lone LF read from a file") << "cell" << QByteArray("50\n000");
    }
    void lineBreaksNeverReachTheCell()
    {
        QFETCH(QString, way);
        QFETCH(QByteArray, text);
        if (way == "cell")
            grid_->setCell(1, kValueRow, text);
        auto *combo = qobject_cast<ComboCellEditor *>(openByClicks(1));
        QVERIFY(combo);
        if (way == "paste") {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
            QTest::keyClick(combo->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        } else if (way == "setEditText") {
            combo->setEditText(QString::fromLatin1(text));
        } else if (way == "insert") {
            combo->lineEdit()->insert(QString::fromLatin1(text));
        } else if (way == "type") {
            type(QString::fromLatin1(text.left(2)));
            QTest::keyClick(combo->lineEdit(), Qt::Key_J, Qt::ControlModifier);
            QTest::keyClick(combo->lineEdit(), Qt::Key_M, Qt::ControlModifier);
            type(QString::fromLatin1(text.mid(2)));
        }
        // Whatever way the text arrives, the editor's text never holds CR or LF.
        QVERIFY(!combo->currentText().contains(u'\r'));
        QVERIFY(!combo->currentText().contains(u'\n'));
        pressOnGrid(Qt::Key_Return);
        QCOMPARE(grid_->activeEditor(), nullptr);
        // Every way ends with the same cell, "50000".
        QCOMPARE(grid_->cell(1, kValueRow), QByteArray("50000"));
    }

    // A cell of tens of megabytes is laid out from a short prefix, so painting does not lay out (or crash
    // on) all of it, while the cell keeps every byte, through an edit that changes nothing as well.
    // The current cell's text reads on the highlight, as WCAG asks of text (4.5:1), measured on the pixels
    // drawn: red where red reads, else the palette's highlighted text, else black or white.
    void currentCellReadsOnItsHighlight_data()
    {
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<QColor>("highlightedText");
        QTest::addColumn<QColor>("text");
        const QColor red(Qt::red), white(Qt::white), black(Qt::black);
        // The third column is the colour the text strokes are expected in.
        QTest::addRow("light, the default highlight") << QColor(0x30, 0x8c, 0xc6) << white << black;
        QTest::addRow("dark") << QColor(0x2a, 0x82, 0xda) << black << black;
        QTest::addRow("Windows' highlight, white just short") << QColor(0x00, 0x78, 0xd7) << white << black;
        QTest::addRow("navy, where red is too dark") << QColor(0x00, 0x00, 0x80) << white << white;
        QTest::addRow("high contrast, where red reads") << black << white << red;
        QTest::addRow("pale, where neither reads") << QColor(0xff, 0xff, 0x00) << white << black;
    }

    void currentCellReadsOnItsHighlight()
    {
        QFETCH(QColor, highlight);
        QFETCH(QColor, highlightedText);
        QFETCH(QColor, text);
        QPalette palette = grid_->palette();
        palette.setColor(QPalette::Highlight, highlight);
        palette.setColor(QPalette::HighlightedText, highlightedText);
        grid_->setPalette(palette);
        // Solid capitals give plenty of stroke pixels to measure.
        grid_->setCell(1, kValueRow, "HHHHHH");
        grid_->setCurrentCell(1, kValueRow);

        QWidget *surface = grid_->cellSurface(kValueRow);
        const QRect cell = grid_->cellRect(1, kValueRow).adjusted(0, 0, -2, -2); // not its grid lines
        const QImage drawn = surface->grab(cell).toImage();
        // A pixel near the bottom-right corner, away from the text, is taken as the background.
        const QColor background = drawn.pixelColor(drawn.width() - 3, drawn.height() - 3);
        QCOMPARE(background, highlight);
        QColor strongest = background;
        // The pixel that contrasts most with the background is taken as the text colour.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (contrastRatio(drawn.pixelColor(x, y), background) > contrastRatio(strongest, background))
                    strongest = drawn.pixelColor(x, y);
        QVERIFY2(contrastRatio(strongest, background) >= kReadableContrast,
                 qPrintable(QStringLiteral("%1 on %2: %3")
                                .arg(strongest.name(), background.name())
                                .arg(contrastRatio(strongest, background))));
        // Smoothed edges aside, the strokes are drawn in the colour chosen.
        const int distance = std::abs(strongest.red() - text.red()) +
                             std::abs(strongest.green() - text.green()) +
                             std::abs(strongest.blue() - text.blue());
        QVERIFY2(distance < 48, qPrintable(strongest.name() + QStringLiteral(" for ") + text.name()));
    }

    // The grid shows it has the focus around its whole edge.
    void focusShownAroundTheGrid()
    {
        auto *table = grid_->findChild<QTableWidget *>();
        QVERIFY(table);
        // The test measures how much of the table's edge changes when the focus moves from the
        // line edit to the table, and requires more than 0.6.
        const double changed = edgeChangedByFocus(table, elsewhere_);
        QVERIFY2(changed > 0.6, qPrintable(QString::number(changed)));
    }

    void hugeCellPaintsAPrefixAndKeepsItsBytes()
    {
        // 48 MiB of 'x' with a space every eighth byte, and "end" appended at the very end.
        QByteArray huge(48 * 1024 * 1024, 'x');
        for (qsizetype i = 7; i < huge.size(); i += 8)
            huge[i] = ' '; // words, so that wrapping has work to do
        huge.append("end");
        grid_->setCell(1, kValueRow, huge);
        grid_->setCell(2, 0, huge); // a heading, as a filter file may hold beyond the criteria columns

        auto *table = grid_->findChild<QTableWidget *>();
        QVERIFY(table);
        // Headings are header items, so the value cell is table row 0; its shown text is capped at
        // kShownLength.
        QVERIFY(table->item(0, 1)->data(Qt::DisplayRole).toString().size() <= BoundedTextItem::kShownLength);
        QVERIFY(table->horizontalHeaderItem(2)->data(Qt::DisplayRole).toString().size() <=
                BoundedTextItem::kShownLength);
        // Painting the whole window has to succeed despite the huge cells.
        QVERIFY(!window_->grab().isNull());
        // QVERIFY rather than QCOMPARE, so a failure does not print 48 MiB of text.
        QVERIFY(grid_->cell(1, kValueRow) == huge);
        QVERIFY(grid_->cell(2, 0) == huge);
        QVERIFY(grid_->cells().cell(1, kValueRow) == huge);

        QVERIFY(openByClicks(1));
        pressOnGrid(Qt::Key_Return);
        QCOMPARE(grid_->activeEditor(), nullptr);
        // An edit that changes nothing writes back every byte, not the shown prefix.
        QVERIFY(grid_->cell(1, kValueRow) == huge);

        // Typing replaces the whole text, as with any cell.
        QVERIFY(openByClicks(1));
        type("7");
        pressOnGrid(Qt::Key_Return);
        QCOMPARE(grid_->cell(1, kValueRow), QByteArray("7"));
    }
};

QTEST_MAIN(TestCriteriaGrid)
#include "tst_criteriagrid.moc"
