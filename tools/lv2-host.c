/* Runs one mono LV2 effect over raw 32-bit float samples, through lilv: the benchmark tools compare our
 * output with other products' on the same input.
 *
 *   lv2-host URI RATE IN.f32 OUT.f32 [SYMBOL=VALUE]...
 *
 * Control inputs start at their defaults; atom inputs get an empty sequence every block. The output is
 * written without the plugin's reported latency (its "latency" control output), padded with silence at
 * the end so that it is as long as the input.
 * Build: cc -O2 -o lv2-host lv2-host.c $(pkg-config --cflags --libs lilv-0)
 */
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads a whole file of floats, pushes it through one plugin in blocks of 256 and writes back as
   many samples as came in, shifted earlier by the reported latency. Ports are connected once,
   before activation, and the plugin keeps those pointers, so each block just refills and rereads
   the same buffers. Plugin and host number URIs through the same map(), which is how the plugin
   recognises the atom types the host writes. */
enum { kBlock = 256, kMaxPorts = 64, kMaxUris = 256, kAtomBytes = 4096 };

static char* uris[kMaxUris];
static uint32_t uriCount;

/* Returns the URI's table index plus one, since 0 means failure in LV2; a full table returns 0 for
   a new URI. Entries are never removed or moved, because a plugin may keep an ID for as long as it
   lives. */
static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
{
    (void)handle;
    for (uint32_t i = 0; i < uriCount; ++i)
        if (strcmp(uris[i], uri) == 0)
            return i + 1;
    if (uriCount == kMaxUris)
        return 0;
    /* The table needs its own copy, as the caller's string may not outlast the call. */
    uris[uriCount] = strdup(uri);
    return ++uriCount;
}

/* Returns a buffer the caller owns, or NULL if the file cannot be opened. The count is in whole
   floats: 10 bytes give 2. */
static float* readAll(const char* path, size_t* count)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    const long bytes = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* The spare float keeps the size above zero for an empty file, where malloc(0) might return
       NULL and look like a read failure. */
    float* x = malloc((size_t)bytes + sizeof(float));
    *count = fread(x, sizeof(float), (size_t)bytes / sizeof(float), f);
    fclose(f);
    return x;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: lv2-host URI RATE IN.f32 OUT.f32 [SYMBOL=VALUE]...\n");
        return 2;
    }
    const double rate = atof(argv[2]);
    size_t frames = 0;
    float* input = readAll(argv[3], &frames);
    if (!input) {
        fprintf(stderr, "lv2-host: cannot read %s\n", argv[3]);
        return 1;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (!plugin) {
        fprintf(stderr, "lv2-host: no plugin %s\n", argv[1]);
        return 1;
    }
    /* The plugin may hold on to these structs, so they must outlive the instance; as locals of
       main they do. */
    LV2_URID_Map mapper = {NULL, map};
    LV2_Feature mapFeature = {LV2_URID__map, &mapper};
    const LV2_Feature* features[] = {&mapFeature, NULL};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (!instance) {
        fprintf(stderr, "lv2-host: %s would not start\n", argv[1]);
        return 1;
    }

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    /* The static arrays below are indexed by port number, so this check has to come before them. */
    if (ports > kMaxPorts)
        return 1;
    static float controls[kMaxPorts];
    static float audioIn[kBlock], audioOut[kBlock];
    /* 64-bit elements give the 8-byte alignment that atoms require. */
    static uint64_t atoms[kMaxPorts][kAtomBytes / 8];
    int latencyPort = -1;
    float* mins = calloc(ports, sizeof(float));
    float* maxs = calloc(ports, sizeof(float));
    float* defaults = calloc(ports, sizeof(float));
    lilv_plugin_get_port_ranges_float(plugin, mins, maxs, defaults);
    const LV2_URID sequenceType = map(NULL, LV2_ATOM__Sequence);
    const LV2_URID chunkType = map(NULL, LV2_ATOM__Chunk);
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        const int isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            /* Audio inputs share one buffer and audio outputs another, which suits a mono effect. */
            lilv_instance_connect_port(instance, p, isInput ? audioIn : audioOut);
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            /* lilv reports a missing default as NaN, which is unequal to itself, so such a port
               starts at 0. */
            controls[p] = defaults[p] == defaults[p] ? defaults[p] : 0.0f;
            for (int a = 5; a < argc; ++a) {
                const char* eq = strchr(argv[a], '=');
                /* Comparing lengths first rules out prefixes: "gain=2" sets "gain" but not
                   "gainL". If a symbol is given twice, the last value wins. */
                if (eq && (size_t)(eq - argv[a]) == strlen(symbol) && strncmp(argv[a], symbol, strlen(symbol)) == 0)
                    controls[p] = (float)atof(eq + 1);
            }
            if (!isInput && strcmp(symbol, "latency") == 0)
                latencyPort = (int)p;
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            lilv_instance_connect_port(instance, p, atoms[p]);
        } else {
            lilv_instance_connect_port(instance, p, NULL);
        }
    }

    lilv_instance_activate(instance);
    float* output = calloc(frames + 1, sizeof(float));
    size_t written = 0;
    long skip = -1;
    /* Runs about one second past the input, feeding silence, so that delayed samples still come
       out. With 1000 frames at 48000 the loop makes 192 blocks. */
    for (size_t done = 0; done < frames + (size_t)rate; done += kBlock) {
        for (uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            if (!lilv_port_is_a(plugin, port, atomClass))
                continue;
            LV2_Atom_Sequence* seq = (LV2_Atom_Sequence*)atoms[p];
            if (lilv_port_is_a(plugin, port, inputClass)) {
                /* An empty sequence still counts its body header in the size. */
                seq->atom.type = sequenceType;
                seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                seq->body.unit = 0;
                seq->body.pad = 0;
            } else {
                /* For an output the size tells the plugin how much room it has, 4096 - 8 = 4088
                   bytes. The plugin overwrites it with what it wrote, so it is set again before
                   each run. */
                seq->atom.type = chunkType;
                seq->atom.size = kAtomBytes - sizeof(LV2_Atom);
            }
        }
        for (size_t i = 0; i < kBlock; ++i)
            audioIn[i] = done + i < frames ? input[done + i] : 0.0f;
        lilv_instance_run(instance, kBlock);
        /* The plugin fills its latency output while running, so the value can be read after the
           first block at the earliest; -1 means not read yet. */
        if (skip < 0)
            skip = latencyPort >= 0 ? (long)controls[latencyPort] : 0;
        for (size_t i = 0; i < kBlock; ++i) {
            /* With a latency of 100, samples 0 to 99 fall below zero and are dropped, and sample
               300 (block start 256, i 44) lands at 200. Places never reached keep calloc's zeros. */
            const long at = (long)(done + i) - skip;
            if (at >= 0 && (size_t)at < frames)
                output[at] = audioOut[i], written = (size_t)at + 1;
        }
    }
    (void)written;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);

    FILE* f = fopen(argv[4], "wb");
    if (!f || fwrite(output, sizeof(float), frames, f) != frames) {
        fprintf(stderr, "lv2-host: cannot write %s\n", argv[4]);
        return 1;
    }
    fclose(f);
    fprintf(stderr, "latency %ld\n", skip);
    return 0;
}
