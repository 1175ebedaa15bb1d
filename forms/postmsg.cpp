/*
 * Accepts any value and, when the call carries a form, requests its redisplay.
 */
#include "forms/postmsg.h"

#include "forms/screendef.h"

int v_postmsg(CallbackCall& call) {
  if (call.form != nullptr) call.form->RequestRedisplay();
  return 1;
}

const CallbackEntry kPostMessageCallbacks[] = {{"v_postmsg", &v_postmsg}, {nullptr, nullptr}};
