// Why a patch could not be applied, in kinds the update flow acts on differently: a damaged
// installed file can be repaired and the patch tried again; a patch that is wrong is not.
#pragma once

#include "common/result.h"

#include <string>
#include <vector>

namespace brambledock::patching {

enum class PatchFailureKind {
    Malformed,        // the patch file breaks its format (header, manifest, a payload)
    NotForInstalled,  // it was made from another version than the installed record's
    InstalledDamaged, // installed files it needs differ from their record (`files` names them)
    ResultMismatch,   // a file it makes does not match its manifest
    InTheWay,         // a file the game wrote sits where the new version needs a folder
    Disk,             // reading or writing the folders failed
};

struct PatchFailure {
    PatchFailureKind kind = PatchFailureKind::Malformed;
    std::string text;               // English, for the log; the interface words its own
    std::vector<std::string> files; // InstalledDamaged: the paths, as in the record
};

template <class T> using PatchResult = Result<T, PatchFailure>;

inline Error<PatchFailure> patch_failure(PatchFailureKind kind, std::string text,
                                         std::vector<std::string> files = {}) {
    return Error(PatchFailure{kind, std::move(text), std::move(files)});
}

} // namespace brambledock::patching
