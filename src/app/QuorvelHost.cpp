/*
 * Passes each loader request on to the session; only Compare decides anything, by its mode.
 */
#include "app/QuorvelHost.h"

#include "dialogs/MessageDialog.h"
#include "session/Session.h"

void TQuorvelHost::SetRightText(const QString &text)
{
    fSession.SetServerText(text);
}

void TQuorvelHost::SetFileLabel(TSide side, const QString &value)
{
    fSession.SetLabel(side, value);
}

void TQuorvelHost::LoadLeftFile(const QString &path)
{
    fSession.LoadFile(TSide::Left, path);
}

void TQuorvelHost::SetStatus(const QString &text)
{
    fSession.SetStatus(text);
}

void TQuorvelHost::Compare()
{
    // In Later mode the pass is only noted in fCompareDue for the caller to run; no scan happens
    // here.
    if (fCompare == TCompare::Later)
        fCompareDue = true;
    else
        fSession.Scan();
}

void TQuorvelHost::ShowStyledMessage(const QString &title, const QString &body, int kind)
{
    ::ShowStyledMessage(title, body, kind);
}
