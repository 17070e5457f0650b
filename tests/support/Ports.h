#pragma once

#include <QtGlobal>

// A loopback port that nothing listens on once this returns: a connection to it is
// refused at once.
quint16 closedPort();
