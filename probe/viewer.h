/*
 * A running lab host's outside view (lab/view.h) as another process reads
 * it: the block opened by the host's process id, its state copied
 * consistently, the host's exit noticed, and the command slot used as the
 * view's protocol says: taken, written, answered by the host's DLL at its
 * next call, given back.
 */
#ifndef FANTOMIO_PROBE_VIEWER_H
#define FANTOMIO_PROBE_VIEWER_H

#include <windows.h>

#include <stdint.h>

#include <string>

#include "lab/view.h"

class Viewer {
  public:
    ~Viewer();

    /* Opens the view of process pid; false with a sentence that says why
       not (no such process, or no lab DLL with its view on in it). */
    bool open(uint32_t pid, std::string *why);

    const lab_view::Block &block() const { return *block_; }
    uint32_t pid() const { return pid_; }

    /* A consistent copy of the state; false when the host was writing on
       every try. */
    bool snapshot(lab_view::State *out) const { return lab_view::snapshot(block_, out); }

    /* Whether the host still runs; once it has exited, its exit code. The
       block stays readable with its last state. */
    bool running(DWORD *exit_code = 0) const;

    /* A command in the slot: false when another reader holds the slot (or
       one is already sent and not answered). */
    bool send(lab_view::CommandOp op, const char *text);
    /* Whether the command sent is answered; then the answer ("" applied,
       else why it was refused), and the slot is given back. */
    bool answered(std::string *answer);
    /* Gives the slot back without an answer (the host has exited). */
    void give_back();

  private:
    uint32_t pid_ = 0;
    HANDLE process_ = 0, mapping_ = 0;
    lab_view::Block *block_ = 0;
    uint32_t request_ = 0; /* the request sent, 0 for none */
};

#endif
