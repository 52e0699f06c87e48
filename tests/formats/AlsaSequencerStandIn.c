// An ALSA sequencer for a machine without one (no /dev/snd), loaded into Qtractor with
// LD_PRELOAD by the Qtractor test: its engine does not start without a sequencer, though audio
// runs through JACK alone. Every sequencer call Qtractor 0.9.31 makes answers as a sequencer with
// no other clients and no events would: a client of its own, ports that are created and
// subscribed, no event ever pending, and a poll descriptor that never wakes.

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

// The sequencer's opaque records, which Qtractor allocates by the size asked here and fills and
// reads only through the calls below: room enough for any of them.
typedef struct { char bytes[1024]; } blob;
// Its address is the handle that snd_seq_open gives out. No function here reads or writes its
// bytes, so it needs no set-up and can serve repeated opens.
static blob fakeSeq;
// What Qtractor polls for input: the read end of a pipe nothing writes to.
static int pipeFds[2] = {-1,-1};
// Next port number to hand out. Neither closing nor reopening the sequencer resets it, so a number
// is not given twice in one process.
static int nextPort = 0;
// The name is pasted into the function's name, so SIZEOF(client_info) defines
// snd_seq_client_info_sizeof. Each record gets the same 1024 bytes, which the memset calls below
// rely on.
#define SIZEOF(name) unsigned long snd_seq_##name##_sizeof(void) { return sizeof(blob); }
SIZEOF(client_info) SIZEOF(port_info) SIZEOF(port_subscribe) SIZEOF(query_subscribe)
SIZEOF(queue_status) SIZEOF(queue_tempo) SIZEOF(queue_timer) SIZEOF(remove_events)
int snd_seq_open(void **h, const char *n, int s, int m) { (void)n;(void)s;(void)m; if (pipeFds[0] < 0 && pipe(pipeFds) != 0) return -errno; *h = &fakeSeq; return 0; }
// The pipe stays open: a later snd_seq_open finds pipeFds[0] no longer negative and uses it again
// instead of making a second one.
int snd_seq_close(void *h) { (void)h; return 0; }
int snd_seq_client_id(void *h) { (void)h; return 128; }
int snd_seq_set_client_name(void *h, const char *n) { (void)h;(void)n; return 0; }
int snd_seq_alloc_queue(void *h) { (void)h; return 0; }
int snd_seq_free_queue(void *h, int q) { (void)h;(void)q; return 0; }
int snd_seq_control_queue(void *h, int q, int t, int v, void *e) { (void)h;(void)q;(void)t;(void)v;(void)e; return 0; }
// Post-increment: the first port created is 0, the next 1, then 2.
int snd_seq_create_simple_port(void *h, const char *n, unsigned c, unsigned t) { (void)h;(void)n;(void)c;(void)t; return nextPort++; }
// The number is not given back to nextPort, so a deleted port's number is not reused.
int snd_seq_delete_simple_port(void *h, int p) { (void)h;(void)p; return 0; }
int snd_seq_drain_output(void *h) { (void)h; return 0; }
int snd_seq_drop_input(void *h) { (void)h; return 0; }
int snd_seq_drop_output(void *h) { (void)h; return 0; }
// The event pointer is cleared as well as the error returned, so the caller's variable is not left
// unset. -EAGAIN is ALSA's answer for an empty input in non-blocking mode.
int snd_seq_event_input(void *h, void **e) { (void)h; *e = 0; return -EAGAIN; }
int snd_seq_event_input_pending(void *h, int f) { (void)h;(void)f; return 0; }
int snd_seq_event_output(void *h, void *e) { (void)h;(void)e; return 0; }
int snd_seq_event_output_direct(void *h, void *e) { (void)h;(void)e; return 0; }
int snd_seq_free_event(void *e) { (void)e; return 0; }
int snd_seq_get_any_client_info(void *h, int c, void *i) { (void)h;(void)c;(void)i; return -ENOENT; }
int snd_seq_get_any_port_info(void *h, int c, int p, void *i) { (void)h;(void)c;(void)p;(void)i; return -ENOENT; }
// Reports success but leaves the record as it was; the port_info getters below answer with
// constants whatever it holds.
int snd_seq_get_port_info(void *h, int p, void *i) { (void)h;(void)p;(void)i; return 0; }
int snd_seq_set_port_info(void *h, int p, void *i) { (void)h;(void)p;(void)i; return 0; }
// Clears a whole blob, so the record must have been allocated by the size SIZEOF reports; a
// smaller one would be overrun.
int snd_seq_get_queue_status(void *h, int q, void *s) { (void)h;(void)q; memset(s,0,sizeof(blob)); return 0; }
int snd_seq_get_queue_tempo(void *h, int q, void *t) { (void)h;(void)q; memset(t,0,sizeof(blob)); return 0; }
int snd_seq_set_queue_tempo(void *h, int q, void *t) { (void)h;(void)q;(void)t; return 0; }
int snd_seq_set_queue_timer(void *h, int q, void *t) { (void)h;(void)q;(void)t; return 0; }
// Must agree with snd_seq_poll_descriptors, which fills one entry at most.
int snd_seq_poll_descriptors_count(void *h, short e) { (void)h;(void)e; return 1; }
// With no room (n of 0) nothing is written. The descriptor is valid only after snd_seq_open has
// made the pipe. Its write end stays open in pipeFds[1], so poll reports no hang-up either.
int snd_seq_poll_descriptors(void *h, struct pollfd *p, unsigned n, short e) { (void)h; if (n < 1) return 0; p[0].fd = pipeFds[0]; p[0].events = e; p[0].revents = 0; return 1; }
// An error on the very first query ends a caller's enumeration loop before it reads a record.
int snd_seq_query_next_client(void *h, void *i) { (void)h;(void)i; return -ENOENT; }
int snd_seq_query_next_port(void *h, void *i) { (void)h;(void)i; return -ENOENT; }
int snd_seq_query_port_subscribers(void *h, void *s) { (void)h;(void)s; return -ENOENT; }
int snd_seq_remove_events(void *h, void *r) { (void)h;(void)r; return 0; }
int snd_seq_subscribe_port(void *h, void *s) { (void)h;(void)s; return 0; }
int snd_seq_unsubscribe_port(void *h, void *s) { (void)h;(void)s; return 0; }
int snd_seq_client_info_get_client(const void *i) { (void)i; return 0; }
const char *snd_seq_client_info_get_name(void *i) { (void)i; return ""; }
// Setters discard their value: after setting client 5, snd_seq_client_info_get_client still
// returns 0.
void snd_seq_client_info_set_client(void *i, int c) { (void)i;(void)c; }
unsigned snd_seq_port_info_get_capability(const void *i) { (void)i; return 0; }
const char *snd_seq_port_info_get_name(const void *i) { (void)i; return ""; }
int snd_seq_port_info_get_port(const void *i) { (void)i; return 0; }
void snd_seq_port_info_set_client(void *i, int c) { (void)i;(void)c; }
void snd_seq_port_info_set_port(void *i, int p) { (void)i;(void)p; }
void snd_seq_port_info_set_timestamp_queue(void *i, int q) { (void)i;(void)q; }
void snd_seq_port_info_set_timestamp_real(void *i, int r) { (void)i;(void)r; }
void snd_seq_port_info_set_timestamping(void *i, int e) { (void)i;(void)e; }
void snd_seq_port_subscribe_set_dest(void *i, const void *a) { (void)i;(void)a; }
void snd_seq_port_subscribe_set_sender(void *i, const void *a) { (void)i;(void)a; }
// Static, so zeroed: client 0, port 0. The two bytes follow the layout of ALSA's snd_seq_addr_t,
// through which callers read them.
static struct { unsigned char client, port; } noAddr;
const void *snd_seq_query_subscribe_get_addr(const void *i) { (void)i; return &noAddr; }
int snd_seq_query_subscribe_get_index(const void *i) { (void)i; return 0; }
void snd_seq_query_subscribe_set_index(void *i, int x) { (void)i;(void)x; }
void snd_seq_query_subscribe_set_root(void *i, const void *a) { (void)i;(void)a; }
void snd_seq_query_subscribe_set_type(void *i, int t) { (void)i;(void)t; }
// Stays at tick 0 even after snd_seq_control_queue has reported success.
unsigned snd_seq_queue_status_get_tick_time(const void *i) { (void)i; return 0; }
// Equal to the base below, so the speed ratio is 0x10000 / 0x10000 = 1, and the divisor is not
// zero. Change both together.
unsigned snd_seq_queue_tempo_get_skew(const void *i) { (void)i; return 0x10000; }
unsigned snd_seq_queue_tempo_get_skew_base(const void *i) { (void)i; return 0x10000; }
void snd_seq_queue_tempo_set_ppq(void *i, int p) { (void)i;(void)p; }
void snd_seq_queue_tempo_set_skew(void *i, unsigned s) { (void)i;(void)s; }
void snd_seq_queue_tempo_set_tempo(void *i, unsigned t) { (void)i;(void)t; }
void snd_seq_queue_timer_set_id(void *i, const void *d) { (void)i;(void)d; }
void snd_seq_queue_timer_set_type(void *i, int t) { (void)i;(void)t; }
// The removal filters can be dropped, since snd_seq_remove_events has no queued events to match
// against them.
void snd_seq_remove_events_set_channel(void *i, int c) { (void)i;(void)c; }
void snd_seq_remove_events_set_condition(void *i, unsigned f) { (void)i;(void)f; }
void snd_seq_remove_events_set_queue(void *i, int q) { (void)i;(void)q; }
void snd_seq_remove_events_set_tag(void *i, int t) { (void)i;(void)t; }
void snd_seq_remove_events_set_time(void *i, const void *t) { (void)i;(void)t; }
