#include "store/StoreSchema.h"

#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/ObjectData.h"
#include "store/SavedSearch.h"
#include "store/Service.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel {

std::vector<const platform::ObjectSchema*> storeTypes() {
    return {&Service::schema(), &User::schema(), &Stream::schema(),      &Feed::schema(),
            &Folder::schema(),  &Tag::schema(),  &SavedSearch::schema(), &Item::schema(),
            &Items::schema(),   &Edit::schema(), &ObjectData::schema()};
}

} // namespace tarvel
