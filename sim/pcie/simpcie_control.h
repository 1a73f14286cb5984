/* Control of the simulated PCIe driver from tests: configure the instruments, raise host commands,
 * read back what an instrument received, and switch faults on and off.
 *
 * A node is a minor 0..15 ("/dev/pax<minor>") or SIMPCIE_NODE_ENDPOINT ("/dev/pcie_ep").
 * Every function returns a negative errno value on failure: -EINVAL for a node outside the range
 * or a bad argument, -ENOENT for a node without an instrument, -ENOTCONN when the operation needs
 * an opened node and the node is closed, -EBUSY when it needs a closed one, -ENOSPC when the
 * caller's buffer is too small (nothing is copied then). */
#ifndef SIMPCIE_CONTROL_H
#define SIMPCIE_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIMPCIE_NODE_ENDPOINT 16

/* Fault switches, combined as a mask. */
#define SIMPCIE_FAULT_STALL_BLOCKS 0x01u /* register blocks are no longer consumed */
#define SIMPCIE_FAULT_NO_BLOCK_IRQ 0x02u /* blocks are consumed, their interrupt never comes */
#define SIMPCIE_FAULT_WAIT_FAILS 0x04u   /* the wait-interrupt request fails with EIO */
#define SIMPCIE_FAULT_SILENT_IDN 0x08u   /* "*IDN?" gets no reply */
#define SIMPCIE_FAULT_LINK_FAILS 0x10u   /* link and unlink requests fail with EIO */
#define SIMPCIE_FAULT_SILENT_SNAM 0x20u  /* "SNAM?" gets no reply */
#define SIMPCIE_FAULT_ALL 0x3Fu

struct simpcie_stats {
    uint64_t register_sets;      /* blocks applied as a set */
    uint64_t register_queries;   /* parameter queries answered */
    uint64_t capability_queries; /* capability queries answered */
    uint64_t control_messages;   /* blocks carrying any other host message */
    uint64_t oob_doorbells;      /* doorbell 8 */
    uint64_t unknown_doorbells;  /* any other doorbell value, also a block doorbell of the wrong role */
    uint64_t block_interrupts;   /* block-consumed interrupts raised */
};

/* Replaces the whole configuration (format in node_config.h). Only while no node is open. On a
 * malformed text the old configuration stays, -EINVAL is returned and `error` (if given) gets the
 * reason. Instruments of the new configuration start from their defaults. */
int simpcie_configure(const char* text, char* error, size_t error_size);

/* 1 when the node is opened by the host, 0 when not. */
int simpcie_is_open(int node);

/* The host's live mappings of the node's pages. */
int simpcie_mapping_count(int node);

int simpcie_set_faults(int node, unsigned faults);
int simpcie_faults(int node);

/* Queues a host command (up to 255 characters) and raises its interrupt. -ENOTCONN when closed,
 * -E2BIG for a longer text, -EAGAIN when 16 commands already wait. */
int simpcie_raise_host_command(int node, const char* text);
int simpcie_pending_host_commands(int node);

/* Callers blocked in the wait-interrupt request of the node (-ENOTCONN when closed). */
int simpcie_irq_waiters(int node);

/* Received records, oldest first; at most the newest 1024 of each kind are kept. Counts return the
 * number kept. A read returns the entry's length in bytes; lines may hold any byte, and a
 * terminator is added only when there is room for it. The text readers below work alike, and a
 * null buffer asks for the length alone. */
int simpcie_line_count(int node);
int simpcie_line(int node, int index, char* buffer, size_t size);
int simpcie_oob_count(int node);
int simpcie_oob_text(int node, int index, char* buffer, size_t size);
int simpcie_control_message_count(int node);
int simpcie_control_message(int node, int index, uint32_t* message);
int simpcie_clear_records(int node);

/* The minor this node is linked to by the host's link request, -ENOLINK when none. */
int simpcie_linked_node(int node);
/* The last link-state text the instrument got: 1 linked, 0 unlinked, -ENODATA when none came. */
int simpcie_link_state(int node);
/* The last neighbour list (the text after the header), -ENODATA when none came. */
int simpcie_neighbour_text(int node, char* buffer, size_t size);
/* The current attention-bit value: the ASCII text, or the data bytes of a "#" block (is_block 1). */
int simpcie_attention_value(int node, char* buffer, size_t size, int* is_block);

/* The instrument's register block as the register path sees it (size at least 256). */
int simpcie_register_block(int node, unsigned char* block, size_t size);
/* Runs one SCPI line on the instrument directly (not recorded), for checking its state. Returns
 * the reply length (0 without reply). */
int simpcie_execute(int node, const char* line, char* reply, size_t size);

/* The instrument's FIFO read position; it persists across opens. Setting needs a closed node and a
 * position where a block can start. */
int simpcie_read_position(int node);
int simpcie_set_read_position(int node, unsigned position);

int simpcie_get_stats(int node, struct simpcie_stats* stats);

#ifdef __cplusplus
}
#endif

#endif
