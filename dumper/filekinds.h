// The file-kind tests, tried by the driver in this order: image, RES,
// archive, object, DBG, PDB, cabinet, Windows CE setup data. Each returns
// nonzero when it claimed the file (and then it has also dumped it), else 0.
#pragma once

namespace binspy {

struct FileEntry;

int try_image(FileEntry& e);
int try_res(FileEntry& e);
int try_archive(FileEntry& e);
int try_object(FileEntry& e);
int try_dbg(FileEntry& e);
int try_pdb(FileEntry& e);
int try_cabinet(FileEntry& e);
int try_wceload(FileEntry& e);

}  // namespace binspy
