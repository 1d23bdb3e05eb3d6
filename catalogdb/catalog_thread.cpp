#include "catalogdb/catalog_thread.h"

namespace qimubox {

CatalogThread::CatalogThread() = default;

CatalogThread::~CatalogThread() { close(); }

void CatalogThread::close() {
  worker_.stop();
  // The worker is joined: the connection is this thread's now.
  qimubox::close(connection_);
}

}  // namespace qimubox
