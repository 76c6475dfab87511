#pragma once

#include <QByteArray>
#include <QString>

// Stops the run at a broken property, so that the fuzzer keeps the input that broke it
// and a replay of the corpus fails on it. `detail` shows what was seen.
void fuzz_require(bool holds, const char *property, const QString &detail = {});

// Qt's messages go nowhere, and debug records are not made: the code under test logs
// what it refuses, and a fuzzer that prints every refusal spends its time writing. A
// fatal message still aborts.
void fuzz_silence_messages();
