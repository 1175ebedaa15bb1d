#include "stock/passstamp.h"

#include <chrono>
#include <random>

namespace {

int g_stamp = kBlankPassStamp;
int g_last = kBlankPassStamp;

}  // namespace

int BeginPassStampRun() {
  static std::minstd_rand random(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  // 158 stamps from 49: a draw equal to the last run's takes the next one,
  // so a line stamped by that run is never taken as done by this one.
  int stamp = static_cast<int>(random() % 158) + 49;
  if (stamp == g_last) stamp = stamp == 206 ? 49 : stamp + 1;
  BeginPassStampRun(stamp);
  return stamp;
}

void BeginPassStampRun(int stamp) {
  g_stamp = stamp;
  g_last = stamp;
}

void EndPassStampRun() { g_stamp = kBlankPassStamp; }

int PassStamp() { return g_stamp; }
bool PassStampRunActive() { return g_stamp != kBlankPassStamp; }
