// The heap cells behind the C clip handles. A TavrinClip holds a
// ClipHandle (and so one share of its session); frames and builders hold
// plain values and belong to no session.
#pragma once

#include "device/clip.h"
#include "tavrin.h"
#include "types/clip_frame.h"

struct TavrinClipFrame {
  tavrin::ClipFrame frame;
};

struct TavrinClipBuilder {
  tavrin::ClipBuilder builder;
};

struct TavrinClip {
  tavrin::ClipHandle clip;
};
