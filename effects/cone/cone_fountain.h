// The cone fountain: points on parabolas from the 30°-59° arc, lifted along +z by their
// distance from the z axis so the fountain lies on a cone, in a spinning, tumbling scene.
#pragma once

#include "effects/ballistic/ballistic.h"

namespace cone {

// The record and the launch are the ballistic fountains': the same nine fields, launched from
// the same arc at a speed of 10; the clock-coloured programs draw with the colour fields.
using Particle = ballistic::Particle;

// How a launch colours the particle.
enum class SpawnColor {
  Random,     // red, green, blue drawn in turn as randomBelow(100) / 100; speed held as a double
  FromClock,  // the colorClock cycle of the moment, no random draw; speed held as a float
};

// The colour a particle is drawn in.
enum class DrawColor {
  Brightness,          // (brightness, brightness / 2, brightness / 4): orange fading to black
  Own,                 // the spawn colour as it is; brightness only times the flight
  OwnTimesBrightness,  // the spawn colour dimmed by the brightness
};

// How far a point is lifted along +z.
enum class Lift {
  Distance,               // its distance from the z axis: one cone for the whole fountain
  DistanceOverVelocityY,  // that distance over the particle's vertical launch speed: flatter cones
};

// What tells the cone fountains apart.
struct Variant {
  SpawnColor spawnColor;
  DrawColor drawColor;
  Lift lift;
  double fadeFactor;  // k: brightness lost per frame is k * cos²(flight time)
};

constexpr double kSlowFade = 0.01;   // fade factor with which the floor ends every flight
constexpr double kFastFade = 0.025;  // fade factor with which the fade ends every flight, in 72 frames

// Relaunches p from a random whole degree of 30 to 59 on the unit circle, at speed 10 along
// the same direction, coloured by `color`, at full brightness. Makes no GL call.
void spawnParticle(Particle& p, SpawnColor color);

// Draws p as one vertex (inside the frame's glBegin(GL_POINTS)) at the position its flight
// time gives, lifted onto the variant's cone; fades it, advances its flight time, and
// relaunches it once its brightness is below 0 or that position lay below the floor.
void stepCone(Particle& p, const Variant& variant);

}  // namespace cone
