/*
 * Turns two environment variables and the default worker count into pipeline options, writing each
 * message about them to the given stream.
 */
#include "ui/pipeline_settings.h"

#include <cstdlib>
#include <ostream>

namespace quorvane {

PipelineOptions pipelineOptionsFromEnvironment(std::ostream& errors) {
    const PipelineSettings settings = settingsFrom(
        std::getenv("QUORVANE_THREADS"), std::getenv("QUORVANE_SIMD"), defaultWorkers());
    for (const std::string& message : settings.messages) errors << message << '\n';
    return settings.options;
}

}  // namespace quorvane
