#include "services/start_up.h"

#include <iostream>

#include "store/editorial_store.h"
#include "store/search_store.h"

namespace quorvel {

void finish_interrupted_work(Database& db) {
  if (const int n = EditorialStore(db).recover_merges(); n > 0)
    std::cerr << "editorial: " << n << " interrupted merge(s) can be started again\n";
  SearchStore search(db);
  if (search.needs_first_build()) std::cerr << "search: indexed " << search.reindex() << " transcript line(s)\n";
}

}  // namespace quorvel
