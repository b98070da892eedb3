#pragma once

#include "demo/demo_scene1.h"

// Builds the arena of the demonstration scene: models, entities with their components, bodies,
// colliders, half-spaces and lights, in an order that gives the entities fixed ids. Starts the
// soldier loader part-way through.
void buildDemoContent(DemoScene1& scene);

// Reads the soldier into its model on a thread of the scene's own and fulfils soldierLoaded.
void startSoldierLoader(DemoScene1& scene, SoldierModel* model);

// Light records: colour times intensity with the intensity in w. A spot light always reaches
// 100 units with falloff 2 and casts shadows; its inner angle never exceeds its outer angle,
// which stays within [0, pi].
Vantor::LightComponent pointLight(Vantor::float3 colour, float intensity, Vantor::float3 position,
                                  float range, bool castsShadows);
Vantor::LightComponent spotLight(Vantor::float3 colour, float intensity, Vantor::float3 position,
                                 Vantor::float3 direction, float outerAngle, float innerAngle);

// An upright, sleeping body of 180 lb shaped like a cylinder of radius 0.5 and height 2.
Vantor::PhysicsComponent* createCharacterBody(Vantor::PhysicsFactory& factory,
                                              Vantor::float3 position);
