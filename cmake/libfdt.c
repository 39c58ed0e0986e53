// libfdt as one translation unit that offers only the functions we call. With -fwhole-program the compiler
// can then fold the library's inner layers into them, which makes it a good deal smaller.

#include <libfdt.h>

#define OFFER(name) __attribute__((externally_visible)) __typeof__(name) name

OFFER(fdt_add_subnode);
OFFER(fdt_check_header);
OFFER(fdt_create_empty_tree);
OFFER(fdt_del_mem_rsv);
OFFER(fdt_getprop);
OFFER(fdt_next_node);
OFFER(fdt_next_tag);
OFFER(fdt_num_mem_rsv);
OFFER(fdt_offset_ptr);
OFFER(fdt_open_into);
OFFER(fdt_pack);
OFFER(fdt_path_offset);
OFFER(fdt_setprop);
OFFER(fdt_setprop_inplace);
OFFER(fdt_subnode_offset);

#include "fdt.c"
#include "fdt_empty_tree.c"
#include "fdt_ro.c"
#include "fdt_rw.c"
#include "fdt_wip.c"

// Two of its files have static functions of the same names.
#define fdt_del_last_string_ fdt_sw_del_last_string_
#define fdt_find_add_string_ fdt_sw_find_add_string_
#include "fdt_sw.c"
