// Numbered messages that carry their arguments as texts, counted when
// compiled: what a worker reports reaches the box whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A numbered message whose text takes Arity arguments. A routine that
// reports one names it and gives exactly that many texts (checked when it
// is compiled); the texts travel with the number (MessageArgs) to the box,
// which formats every one of them, so nothing between the routine and the
// box can drop or invent an argument.
template <std::size_t Arity>
struct TypedMessage {
  int number;
  constexpr operator int() const { return number; }
  static constexpr std::size_t arity = Arity;
};

struct MessageArgs {
  int number = 0;  // 0: no message (a run stopped by the user)
  std::vector<std::string> args;
};

template <std::size_t Arity, class... Texts>
MessageArgs With(TypedMessage<Arity> message, const Texts&... texts) {
  static_assert(sizeof...(Texts) == Arity, "this message takes another number of arguments");
  return MessageArgs{message.number, {std::string(texts)...}};
}

// A message text formatted with texts: each conversion takes the next text
// (a number's conversion reads it as a number); a missing one is empty.
std::string FormatMessageTexts(const std::string& text, const std::vector<std::string>& args,
                               std::string* rich_body = nullptr);
// The application message's text with its arguments.
std::string MessageTextWith(const MessageArgs& message);
// The numbered boxes of a message with its texts.
void ShowErrorBoxWith(const MessageArgs& message);
// A question with OK and Cancel, Cancel the default: true on OK.
bool AskCancelDefaultWith(const MessageArgs& message);
// A question with OK and Cancel, OK the default: true on OK.
bool AskOkDefaultWith(const MessageArgs& message);
