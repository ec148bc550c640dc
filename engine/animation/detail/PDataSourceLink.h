#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PAnimationDataSource;
class PLinkHandler;
class PObject;
class PParser;

namespace detail {

// The "dataSource" link that the target blenders read their slots through, as their load, save and
// clone handle it. className names the loading class in the diagnostic.
// Load: 6 without the attribute, else the link request's result.
[[nodiscard]] PResult loadDataSourceLink(PParser& parser, uint32_t attributeId, PObject* owner,
                                         PAnimationDataSource*& link, const char* className);
[[nodiscard]] PResult saveDataSourceLink(PParser& parser, uint32_t attributeId, PAnimationDataSource* const& link);
// Links the clone's field to the original's data source; nothing when the original has none.
[[nodiscard]] PResult cloneDataSourceLink(PLinkHandler& handler, PObject* clone, PAnimationDataSource* source,
                                          PAnimationDataSource*& cloneLink);

} // namespace detail

} // namespace Ruviv
