#pragma once
// The exception type of Parlune's operations: it ends the current operation
// and carries a message meant for the user. Free of Qt, so that the engine
// and the command-line front throw it too; code with Qt gives it a QString.

#include <stdexcept>
#include <string>
#include <utility>

class QString;

class EParlune : public std::runtime_error
{
public:
    explicit EParlune(const std::string &message) : std::runtime_error(message) {}
    explicit EParlune(const char *message) : std::runtime_error(message) {}
    // A QString, or any text with toStdString().
    template <typename Text, typename = decltype(std::string(std::declval<const Text &>().toStdString()))>
    explicit EParlune(const Text &message) : std::runtime_error(message.toStdString())
    {
    }
    // The message as a QString, where Qt is at hand.
    template <typename Text = QString>
    Text message() const
    {
        return Text::fromUtf8(what());
    }
};
