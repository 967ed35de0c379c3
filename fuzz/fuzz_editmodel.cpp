// libFuzzer target: the model of the right text (tests/EditModel.h) with
// the input's bytes choosing the files and the actions. A sequence whose
// saved bytes differ from the model's stops the run with its log.
#include "EditModel.h"
#include "app/ParluneApp.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

TParluneApp *gApp = nullptr;
TMainForm *gForm = nullptr;
QTemporaryDir *gDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gApp = new TParluneApp(*argc, *argv);
    // Errors a handler caught would be shown in a dialog: here they end the run.
    gApp->SetErrorPresenter([](const QString &message) {
        std::fprintf(stderr, "error shown: %s\n", qPrintable(message));
        std::abort();
    });
    gDir = new QTemporaryDir;
    gForm = new TMainForm;
    gForm->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EditModel::TRandom rnd(data, size);
    QString failure;
    if (!EditModel::RunSequence(*gForm, gDir->path(), rnd, failure)) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
