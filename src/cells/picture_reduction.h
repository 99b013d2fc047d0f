// The indexing's answer to a picture that does not fit: its colours reduced
// (cells/colour_reduction.h) into the same 8-bit picture the exact indexing
// gives, the region's pixels as bank x 16 + entry (depth 8: the entry), the
// palette's entries 15-bit colours, entry 0 of each bank transparent.
#pragma once

#include <string>

#include "cells/picture_indexing.h"

// True with `out` filled, its report saying how close the reduced picture
// is; false with the refusal in `message`, which on entry holds the exact
// indexing's refusal and becomes its reason. std::bad_alloc when memory runs
// out.
bool ReducePictureColours(const Picture& picture, const IndexingRequest& request, Language language,
                          IndexingResult& out, std::string& message);
