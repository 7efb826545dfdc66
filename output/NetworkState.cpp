#include "NetworkState.h"

#include <QNetworkInformation>

bool NetworkIsOnline() {
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
    if (!info) return true;
    const auto r = info->reachability();
    // Unknown means the backend cannot tell: do not stop the user.
    return r != QNetworkInformation::Reachability::Disconnected;
}
