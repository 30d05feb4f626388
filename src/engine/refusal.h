#pragma once
// A refusal as one module hands it to another: why something asked for cannot be done.
// A check that can refuse returns std::optional<Refusal>, empty when it can be done, so
// that no caller reads an empty text as "no refusal".

#include <string>

namespace quorvane {

// The reason is in the words of the code that checked, about what it was given. A caller
// that knows more (that the view is a poster's, the depth the user asked for, the file a
// movie goes to) puts its own lead before the reason as it shows it or passes it on
// ("Poster refused: " + refusal.reason); no code edits a reason it did not write. Each
// check's comment says whether its reason is a whole sentence or a clause its caller ends.
struct Refusal {
    std::string reason;
};

}  // namespace quorvane
