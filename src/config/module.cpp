/*
 * Exports a C function that returns the address of a constant table holding Parse.
 */
#include "config/module.h"

#include "config/parse.h"

namespace plix::config {
namespace {

constexpr Module kModule{
    .Parse = Parse,
};

}  // namespace
}  // namespace plix::config

extern "C" __attribute__((visibility("default"))) const void* plix_config_module() { return &plix::config::kModule; }
