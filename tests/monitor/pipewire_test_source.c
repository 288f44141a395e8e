#include "monitor/pipewire_test_source.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct qv_test_source {
    struct pw_thread_loop* loop;
    struct pw_context* context;
    struct pw_core* core;
    struct pw_stream* stream;
    struct spa_hook listener;
    struct spa_source* timer;
    int width, height;
    uint32_t rgb;
    int streaming;
};

static void on_process(void* data) {
    struct qv_test_source* source = data;
    struct pw_buffer* buffer = pw_stream_dequeue_buffer(source->stream);
    if (buffer == NULL) return;
    struct spa_data* plane = &buffer->buffer->datas[0];
    if (plane->data != NULL) {
        const uint32_t stride = (uint32_t)source->width * 4;
        uint8_t* pixels = plane->data;
        for (int i = 0; i < source->width * source->height; ++i) {
            pixels[4 * i + 0] = source->rgb & 0xFF;
            pixels[4 * i + 1] = (source->rgb >> 8) & 0xFF;
            pixels[4 * i + 2] = (source->rgb >> 16) & 0xFF;
            pixels[4 * i + 3] = 0xFF;
        }
        plane->chunk->offset = 0;
        plane->chunk->stride = (int32_t)stride;
        plane->chunk->size = stride * (uint32_t)source->height;
    }
    pw_stream_queue_buffer(source->stream, buffer);
}

static void on_param_changed(void* data, uint32_t id, const struct spa_pod* param) {
    struct qv_test_source* source = data;
    if (param == NULL || id != SPA_PARAM_Format) return;
    uint8_t bytes[256];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
    const struct spa_pod* params[1];
    const int size = source->width * source->height * 4;
    params[0] = spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(size), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(source->width * 4), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)));
    pw_stream_update_params(source->stream, params, 1);
}

static void on_state_changed(void* data, enum pw_stream_state old, enum pw_stream_state state, const char* error) {
    (void)old;
    (void)error;
    struct qv_test_source* source = data;
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) source->streaming = 1;
    pw_thread_loop_signal(source->loop, false);
}

/* As the driver of its graph, the stream makes a frame only when told to, as a screen does at each refresh. */
static void on_tick(void* data, uint64_t expirations) {
    (void)expirations;
    struct qv_test_source* source = data;
    pw_stream_trigger_process(source->stream);
}

static const struct pw_stream_events kEvents = {
    PW_VERSION_STREAM_EVENTS,
    .state_changed = on_state_changed,
    .param_changed = on_param_changed,
    .process = on_process,
};

struct qv_test_source* qv_test_source_start(int width, int height, uint32_t rgb) {
    pw_init(NULL, NULL);
    struct qv_test_source* source = calloc(1, sizeof(*source));
    source->width = width;
    source->height = height;
    source->rgb = rgb;
    source->loop = pw_thread_loop_new("qv-test-source", NULL);
    source->context = pw_context_new(pw_thread_loop_get_loop(source->loop), NULL, 0);
    pw_thread_loop_lock(source->loop);
    pw_thread_loop_start(source->loop);
    source->core = pw_context_connect(source->context, NULL, 0);
    if (source->core == NULL) {
        pw_thread_loop_unlock(source->loop);
        qv_test_source_stop(source);
        return NULL;
    }
    source->stream =
        pw_stream_new(source->core, "qv-test-screen", pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", NULL));
    pw_stream_add_listener(source->stream, &source->listener, &kEvents, source);
    uint8_t bytes[512];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(bytes, sizeof(bytes));
    const struct spa_pod* params[1];
    params[0] = spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                                           SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                                           SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                                           SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
                                           SPA_POD_Rectangle(&SPA_RECTANGLE((uint32_t)width, (uint32_t)height)),
                                           SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&SPA_FRACTION(30, 1)));
    pw_stream_connect(source->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS, params, 1);
    struct pw_loop* loop = pw_thread_loop_get_loop(source->loop);
    source->timer = pw_loop_add_timer(loop, on_tick, source);
    struct timespec period = {.tv_sec = 0, .tv_nsec = 33 * 1000000L};
    pw_loop_update_timer(loop, source->timer, &period, &period, false);
    pw_thread_loop_unlock(source->loop);
    return source;
}

uint32_t qv_test_source_node(struct qv_test_source* source) {
    struct timespec deadline;
    pw_thread_loop_get_time(source->loop, &deadline, 10 * SPA_NSEC_PER_SEC);
    pw_thread_loop_lock(source->loop);
    while (pw_stream_get_node_id(source->stream) == SPA_ID_INVALID || !source->streaming) {
        if (pw_thread_loop_timed_wait_full(source->loop, &deadline) != 0) break;
    }
    const uint32_t node = pw_stream_get_node_id(source->stream);
    pw_thread_loop_unlock(source->loop);
    return node == SPA_ID_INVALID ? 0 : node;
}

void qv_test_source_stop(struct qv_test_source* source) {
    if (source == NULL) return;
    pw_thread_loop_stop(source->loop);
    if (source->timer != NULL) pw_loop_destroy_source(pw_thread_loop_get_loop(source->loop), source->timer);
    if (source->stream != NULL) pw_stream_destroy(source->stream);
    if (source->core != NULL) pw_core_disconnect(source->core);
    pw_context_destroy(source->context);
    pw_thread_loop_destroy(source->loop);
    free(source);
}
