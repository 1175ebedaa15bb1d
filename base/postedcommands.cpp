// The queue of posted commands.
#include "base/postedcommands.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// Holds posted commands under rising tickets, so two postings of the same command stay apart; an
// entry taken or dropped is gone, and its ticket then answers false.
std::deque<std::pair<long, int>> g_waiting;
long g_next_ticket = 1;

}  // namespace

long QueuePostedCommand(int command) {
  long ticket = g_next_ticket++;
  g_waiting.emplace_back(ticket, command);
  return ticket;
}

bool TakePostedCommand(long ticket) {
  auto it = std::find_if(g_waiting.begin(), g_waiting.end(), [ticket](const auto& w) { return w.first == ticket; });
  if (it == g_waiting.end()) return false;
  g_waiting.erase(it);
  return true;
}

bool DropPendingSave() {
  // A Save waiting behind another command stays queued.
  if (g_waiting.empty() || g_waiting.front().second != kPostedSave) return false;
  g_waiting.pop_front();
  return true;
}
