#include "scenes/scene.h"

namespace Vantor {

uint32_t mipCountBelow(int32_t dimensions) {
    uint32_t count = 0;
    for (int32_t n = dimensions; n > 1; ++count)
        n = n / 2 > 0 ? n / 2 : 1;
    return count;
}

Scene::Scene(int32_t environmentMapDimensions)
    : entityManager(&eventManager), animationSet(&entityManager, &eventManager),
      renderSet(&entityManager, &eventManager), lightSet(&entityManager, &eventManager),
      physicsSet(&entityManager, &eventManager), environmentMapDimensions(environmentMapDimensions),
      environmentMapMaxMip(mipCountBelow(environmentMapDimensions)) {}

// Members go in reverse order: the component sets remove their listeners, then the entity
// manager destroys every entity, so the destruction events reach nobody.
Scene::~Scene() = default;

void Scene::onResize(uint32_t, uint32_t) {}

} // namespace Vantor
