#pragma once

// Marks the time spent waiting for the user's answer: a message box, an input
// box, a list to pick from. What measures running time (the runaway guard of
// scripts) installs a handler to leave that time out. Scopes nest.
class TUserWait {
public:
    // Called with true when a wait begins and false when it ends.
    using THandler = void (*)(bool begins);

    TUserWait();
    ~TUserWait();
    TUserWait(const TUserWait&) = delete;
    TUserWait& operator=(const TUserWait&) = delete;

    // Installs the handler (null removes it).
    static void SetHandler(THandler handler);
};
