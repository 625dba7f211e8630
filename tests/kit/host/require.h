// How the kit's rigs fail without GoogleTest: a set-up step that does not hold throws,
// which a test framework reports as the test's failure and a benchmark as its end.
#pragma once

#include <stdexcept>
#include <string>

namespace testkit {

class SetUpFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void Require(bool holds, const std::string& what)
{
    if (!holds)
        throw SetUpFailed(what);
}

}  // namespace testkit
