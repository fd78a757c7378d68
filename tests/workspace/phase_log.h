#pragma once

#include "workspace/pharmacy_workspace.h"

#include <QList>
#include <QObject>

namespace selvaro::test {

// The connection phases a workspace passes through, each once per change of phase, from the
// log's construction on.
class PhaseLog
{
public:
    explicit PhaseLog(const workspace::PharmacyWorkspace &ws)
    {
        QObject::connect(&ws, &workspace::PharmacyWorkspace::changed, &m_listening, [this, &ws] {
            if (phases.isEmpty() || phases.last() != ws.phase())
                phases.append(ws.phase());
        });
    }

    QList<workspace::ConnectionPhase> phases;

private:
    QObject m_listening;  // declared after the list, so it disconnects before the list goes
};

} // namespace selvaro::test
