// The main window's account checks: the companion tools run for Summary, Portfolios and Test Buying
// Filter, their results shown in the panes and judged by the indicators.
#include "MainWindow.h"

#include "BusyCursor.h"
#include "InvestingWindow.h"
#include "account/AccountChecks.h"
#include "account/CompanionTools.h"
#include "platform/AppError.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "platform/ui/PaneText.h"
#include "platform/ui/StatusIndicator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

QByteArray TDemoForm::loadPane(QPlainTextEdit *pane, const QString &path, const QString &nameInError)
{
    QByteArray bytes;
    try {
        bytes = readWholeFile(path, FileErrors::Stream);
    } catch (const FileTooLargeError &tooLarge) {
        // It could be opened: "Cannot open file" would send the user looking for the wrong fault.
        throw FileTooLargeError(nameInError, tooLarge.maxBytes());
    } catch (const AppError &) {
        throw AppError::cannotOpenFile(nameInError);
    }
    pane->setPlainText(paneDisplayText(bytes));
    return fromUi(pane->toPlainText());
}

namespace {

void appendLines(QPlainTextEdit *pane, const QStringList &lines)
{
    for (const QString &line : lines)
        pane->appendPlainText(line);
}

} // namespace

// The result as loaded is what the check judges; the run's notes go below it, also when the result
// cannot be opened and the error ends the command.
QByteArray TDemoForm::showCheckResult(QPlainTextEdit *pane, const CheckRun &run, const QString &path,
                                      const QString &nameInError, ResultLoad load)
{
    QByteArray loaded;
    try {
        if (load == ResultLoad::Always || fileExists(path))
            loaded = loadPane(pane, path, nameInError);
    } catch (const AppError &) {
        appendLines(pane, run.notes());
        throw;
    }
    appendLines(pane, run.notes());
    return loaded;
}

void TDemoForm::showWaitProgress(const QByteArray &toolName, int waitedMs)
{
    WaitLabel->setText(QStringLiteral("Waiting for %1 ... %2 s").arg(toUi(toolName)).arg(waitedMs / 1000));
    WaitLabel->show();
    // The wait blocks the event loop on purpose; paint directly so both windows stay drawn.
    repaint();
    if (form2_ && form2_->isVisible())
        form2_->repaint();
}

void TDemoForm::endWaitProgress()
{
    WaitLabel->hide();
}

void TDemoForm::Summary2Click()
{
    runGuarded([this] {
        followCompanionService(); // judged for the service the tool speaks to
        setBusyCursor();
        Memo1->clear();
        const CheckRun run = runner_.runCheck(kSummaryTool);
        endWaitProgress();
        const QString result = kSummaryTool.resultPath(services_.dirs);
        const QByteArray text = showCheckResult(Memo1, run, result, result, ResultLoad::IfPresent);
        restoreDefaultCursor();
        const SummaryOutcome outcome = judgeSummary(serviceInUse(), text, run.resultIsNew());
        CheckBox1->setOk(outcome.keyOk);
        CheckBox2->setOk(outcome.accountOk);
    });
}

void TDemoForm::Portfolios1Click()
{
    runGuarded([this] {
        followCompanionService();
        setBusyCursor();
        Memo2->clear();
        const CheckRun run = runner_.runCheck(kPortfoliosTool);
        endWaitProgress();
        const QString result = kPortfoliosTool.resultPath(services_.dirs);
        const QByteArray text = showCheckResult(Memo2, run, result, result, ResultLoad::IfPresent);
        const PortfoliosOutcome outcome =
            judgePortfolios(serviceInUse(), fromUi(Edit4->text()), text, run.resultIsNew(),
                            fromUi(Edit5->text()), fromUi(Edit6->text()));
        appendLines(Memo2, outcome.refusals);
        CheckBox3->setOk(outcome.portfolioOk);
        CheckBox4->setOk(outcome.amountPerNoteOk);
        if (outcome.hideAccountIndicator)
            CheckBox2->hide();
        CheckBox6->setOk(outcome.maximumOk);
        restoreDefaultCursor();
    });
}

void TDemoForm::About1Click()
{
    runGuarded([this] {
        SaveConfig();
        SaveStringGridFilter();
        // Here the build is only the first step: the indicator waits for the test buy's word.
        const bool built = CheckBox5->state() == StatusIndicator::State::Ok;
        CheckBox5->setOk(false);
        SaveFilterTextFile();
        setBusyCursor();
        Memo5->clear();
        Memo5->repaint();
        const CheckRun run = runner_.runCheck(kTestBuyTool);
        endWaitProgress();
        restoreDefaultCursor();
        // Read by bare name from the working directory, without asking first whether it is there.
        const QByteArray text =
            showCheckResult(Memo5, run, kTestBuyTool.resultPath(services_.dirs),
                            QString::fromLatin1(kTestBuyTool.resultFile), ResultLoad::Always);
        CheckBox5->setOk(built && testBuyPasses(text, run.resultIsNew()));
    });
}

void TDemoForm::xgMouseUp()
{
    Memo1->clear();
    Memo2->clear();
    Memo5->clear();
}
