/* A PipeWire video source for tests: one stream of a solid colour, on its own thread, until stopped. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct qv_test_source;

/* Connects to the PipeWire daemon of XDG_RUNTIME_DIR and offers BGRx frames of width x height filled with
   0xRRGGBB; null when it cannot. */
struct qv_test_source* qv_test_source_start(int width, int height, uint32_t rgb);
/* The stream's node id once PipeWire has taken the stream (waits up to ten seconds); 0 when it did not. */
uint32_t qv_test_source_node(struct qv_test_source* source);
void qv_test_source_stop(struct qv_test_source* source);

#ifdef __cplusplus
}
#endif
