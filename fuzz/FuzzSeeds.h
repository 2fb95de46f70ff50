#pragma once

#include <QByteArray>

#include <vector>

// Each fuzz target defines its seed inputs. Run with PAGELARK_FUZZ_WRITE_SEEDS=<folder>, a target
// writes them there and exits: the build makes the seed corpus this way.
std::vector<QByteArray> FuzzSeeds();
