/* A stand-in for the multitouch framework's library, built twice by the tests: once with all of its
 * entry points, once without MTDeviceStart. Each entry point answers something of its own, so a
 * test can tell which symbol a loaded pointer is bound to. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef int32_t (*Callback)(void*, const void*, int32_t, double, int32_t);

static struct {
    int64_t count;
    void* const* items;
    void (*release)(void*);
} list = {0, NULL, NULL};

void* MTDeviceCreateList(void) {
    return &list;
}
/* The two callback functions call the callback back, with frame numbers 1 and 2. */
void MTRegisterContactFrameCallback(void* device, Callback callback) {
    callback(device, NULL, 0, 0, 1);
}
void MTUnregisterContactFrameCallback(void* device, Callback callback) {
    callback(device, NULL, 0, 0, 2);
}
#ifndef WITHOUT_DEVICE_START
int32_t MTDeviceStart(void* device, int32_t mode) {
    return (void)device, mode + 40;
}
#endif
int32_t MTDeviceStop(void* device) {
    return (void)device, 50;
}
bool MTDeviceIsBuiltIn(void* device) {
    return (void)device, true;
}
int32_t MTDeviceGetFamilyID(void* device, int32_t* family) {
    return (void)device, *family = 112, 70;
}
int32_t MTDeviceGetDeviceID(void* device, uint64_t* id) {
    return (void)device, *id = 0x1234, 80;
}
int32_t MTDeviceGetSensorSurfaceDimensions(void* device, int32_t* width, int32_t* height) {
    return (void)device, *width = 5152, *height = 9056, 90;
}
