// Points SANE at its test backend alone: a folder of this process whose
// dll.conf names only "test", with a test.conf of known starting values.
// SANE reads the folder once per process: call this before any TScanner is
// first used. Returns the folder.
#pragma once

#include <QString>

QString useSaneTestBackend();
