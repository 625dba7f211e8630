// Environment variables a test changes and gives back: each is put back as it was when
// the test took it, set to its old value or unset again.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// Sets (a value) or unsets (nullptr) a variable.
inline void SetVariable(const char* name, const char* value)
{
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

// The variables named, as they are now, given back when this goes.
class SavedVariables {
public:
    SavedVariables(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedVariables()
    {
        for (const auto& [name, value] : m_saved)
            SetVariable(name, value ? value->c_str() : nullptr);
    }
    SavedVariables(const SavedVariables&) = delete;
    SavedVariables& operator=(const SavedVariables&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// One variable set (or unset, with nullptr) for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_saved {name} { SetVariable(name, value); }

private:
    SavedVariables m_saved;
};

}  // namespace testkit
