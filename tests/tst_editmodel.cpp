// The right text as the user made it: random files and random sequences of
// actions in the real window (offscreen), each also applied to a plain
// model (a list of lines per side); after every sequence the saved bytes
// are the model's. Fixed rows for faults seen before come first.
//
// PARLUNE_MODEL_SEQUENCES sets how many random sequences run (default 300),
// PARLUNE_MODEL_SEED the first seed.
#include "EditModel.h"
#include "app/ParluneApp.h"
#include "LinesTestUtil.h"
#include "WindowTestUtil.h"

#include <QTemporaryDir>
#include <QtTest>

class TstEditModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copyLeftTextHere_data();
    void copyLeftTextHere();
    void undoAfterALeftLoad();
    void randomActions();

private:
    QString write(const QString &name, const QByteArray &bytes);

    TMainForm *fForm = nullptr;
    QTemporaryDir fDir;
    QStringList fErrors;
};

void TstEditModel::init()
{
    fErrors.clear();
    static_cast<TParluneApp *>(qApp)->SetErrorPresenter([this](const QString &m) { fErrors << m; });
    fForm = new TMainForm;
    fForm->show();
}

void TstEditModel::cleanup()
{
    delete fForm;
    fForm = nullptr;
}

QString TstEditModel::write(const QString &name, const QByteArray &bytes)
{
    const QString path = fDir.filePath(name);
    writeAll(path, bytes);
    return path;
}

// Taking the left text of a run across changes the run's lines and
// nothing else: the empty lines around it stay, and a run of added lines
// goes without taking the line after it.
void TstEditModel::copyLeftTextHere_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<int>("times");  // Alt+Right after F8, this many times
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("status");

    QTest::newRow("a changed line between empty lines")
        << QByteArray("first line\n\n\tindented with a tab\nthe line that DIFFERS\n\n\nx = 1\ny = 2\n\t\tdeep\nlast line\n")
        << QByteArray("first line\n\n\tindented with a tab\nthe line that differs now\n\n\nx = 1\ny = 2\n\t\tdeep\nlast line\n")
        << 1
        << QByteArray("first line\n\n\tindented with a tab\nthe line that DIFFERS\n\n\nx = 1\ny = 2\n\t\tdeep\nlast line\n")
        << "Changes=0";
    QTest::newRow("an added line") << QByteArray("alpha\nbeta\ngamma\ndelta\n")
                                   << QByteArray("alpha\nbeta\nADDED\ngamma\ndelta\n") << 1
                                   << QByteArray("alpha\nbeta\ngamma\ndelta\n") << "Changes=0";
    QTest::newRow("an added line, Alt+Right again") << QByteArray("alpha\nbeta\ngamma\ndelta\n")
                                                    << QByteArray("alpha\nbeta\nADDED\ngamma\ndelta\n") << 2
                                                    << QByteArray("alpha\nbeta\ngamma\ndelta\n") << "Changes=0";
    QTest::newRow("added lines after empty ones") << QByteArray("a\nb\n")
                                                  << QByteArray("a\n\n\nnew\nnewer\n\nb\n") << 1
                                                  << QByteArray("a\n\n\n\nb\n") << "Changes=0";
    QTest::newRow("added lines at the end") << QByteArray("a\nb\n") << QByteArray("a\nb\n\nnew\n\n") << 1
                                            << QByteArray("a\nb\n\n\n") << "Changes=0";
    QTest::newRow("a changed line against two") << QByteArray("a\nb\nc\nd\n") << QByteArray("a\nB1\nB2\nB3\nd\n")
                                                << 1 << QByteArray("a\nb\nc\nd\n") << "Changes=0";
    QTest::newRow("removed lines with empty lines between")
        << QByteArray("a\nb\n\nc\nd\n") << QByteArray("a\n\nd\n") << 1 << QByteArray("a\nb\n\nc\n\nd\n")
        << "Changes=0";
}

void TstEditModel::copyLeftTextHere()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(int, times);
    QFETCH(QByteArray, saved);
    QFETCH(QString, status);
    fForm->LoadFile(TSide::Left, write(QStringLiteral("copy-left.txt"), left));
    fForm->LoadFile(TSide::Right, write(QStringLiteral("copy-right.txt"), right));
    fForm->CompareButtonClick();
    fForm->RightMemo()->setFocus();
    QTest::keyClick(fForm, Qt::Key_F8);
    for (int i = 0; i < times; ++i)
        QTest::keyClick(fForm->RightMemo(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE(fForm->Session().Status(), status);
    // The rows still stand opposite each other: fillers left of the run go with it.
    QCOMPARE(fForm->LeftMemo()->Lines().Count(), fForm->RightMemo()->Lines().Count());
    const QString out = fDir.filePath(QStringLiteral("copy-out.txt"));
    fForm->Session().SaveRight(out);
    QCOMPARE(readAll(out), saved);
    // Undone, the text is the right file again.
    for (int i = 0; i < times; ++i)
        fForm->RightMemo()->Undo();
    fForm->Session().SaveRight(out);
    QCOMPARE(readAll(out), right);
    QCOMPARE(fForm->LeftMemo()->Lines().Count(), fForm->RightMemo()->Lines().Count());
}

// A left load ends the alignment the right pane's undo steps were taken
// in: undo or redo then brings back nothing of the old pass (neither its
// rows nor left fillers in the new left text).
void TstEditModel::undoAfterALeftLoad()
{
    fForm->LoadFile(TSide::Left, write(QStringLiteral("undo-left.txt"), "alpha\nbeta\ngamma\n"));
    fForm->LoadFile(TSide::Right, write(QStringLiteral("undo-right.txt"), "alpha\nADDED\nbeta\ngamma\n"));
    fForm->CompareButtonClick();
    fForm->RightMemo()->SetCaretPos({1, 0});
    fForm->DiffCommands()->CopyLeftTextHere();
    fForm->LoadFile(TSide::Left, write(QStringLiteral("undo-other.txt"), "one\ntwo\nthree\nfour\n"));
    fForm->RightMemo()->Undo();
    QCOMPARE(allLines(fForm->LeftMemo()->Lines()), (QStringList{"one", "two", "three", "four"}));
    const QString out = fDir.filePath(QStringLiteral("undo-out.txt"));
    fForm->Session().SaveRight(out);
    QCOMPARE(readAll(out), QByteArray("alpha\nbeta\ngamma\n"));

    // The same for steps undone past a pass: their redo would put back the
    // old left rows (which the pass's step holds) over the new left text.
    TTextPane *pane = fForm->RightMemo();
    pane->SetCaretPos({0, 0});
    pane->InsertTyped(QStringLiteral("x"));
    fForm->CompareButtonClick();
    pane->Undo();
    fForm->LoadFile(TSide::Left, write(QStringLiteral("undo-left.txt"), "alpha\nbeta\ngamma\n"));
    pane->Redo();
    QCOMPARE(allLines(fForm->LeftMemo()->Lines()), (QStringList{"alpha", "beta", "gamma"}));
    fForm->Session().SaveRight(out);
    QCOMPARE(readAll(out), QByteArray("alpha\nbeta\ngamma\n"));
}

void TstEditModel::randomActions()
{
    const int sequences = qEnvironmentVariableIsSet("PARLUNE_MODEL_SEQUENCES")
                              ? qEnvironmentVariableIntValue("PARLUNE_MODEL_SEQUENCES")
                              : 300;
    const quint32 firstSeed = quint32(qEnvironmentVariableIntValue("PARLUNE_MODEL_SEED"));
    for (int i = 0; i < sequences; ++i) {
        const quint32 seed = firstSeed + quint32(i);
        QString failure;
        EditModel::TRandom rnd(seed);
        if (!EditModel::RunSequence(*fForm, fDir.path(), rnd, failure))
            QFAIL(qPrintable(QStringLiteral("seed %1:\n%2").arg(seed).arg(failure)));
        QVERIFY2(fErrors.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(fErrors.join(u'\n'))));
    }
    qInfo("%d sequences, no difference", sequences);
}

int main(int argc, char **argv)
{
    TParluneApp app(argc, argv);
    TstEditModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editmodel.moc"
