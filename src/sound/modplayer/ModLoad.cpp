// SPDX-License-Identifier: MIT
// Load dispatch: a file image is tried as XM first, then as MOD. The XM test
// is a 17-byte identification text at the start; MOD files have no header
// magic at the start, only a signature at offset 1080, so they go second.
#include "sound/modplayer/ModLoad.h"

int MOD__Load(ModContext* ctx, const void* image, int size) {
    if (!ctx) return 0;
    MOD__Clear(ctx);
    if (MOD__LoadXM(ctx, image, size)) {
        ctx->songType = MOD_SONG_XM;
    } else {
        // An XM that failed for lack of memory is no MOD either; its reason
        // is the one to report.
        const int xmError = ctx->loadError;
        if (MOD__LoadMOD(ctx, image, size)) {
            ctx->songType = MOD_SONG_MOD;
        } else {
            ctx->songType = MOD_SONG_NONE;
            if (xmError != MOD_LOAD_NOT_MODULE) ctx->loadError = xmError;
            return 0;
        }
    }
    MOD__Reset(ctx);
    return -1;
}
