/*
 * Checks with GoogleTest that trees are built only on demand: the null adapter does not run the
 * builder, while the recording one runs it just between `activar` and `desactivar`, keeps the
 * result and passes requests on to the connected handlers.
 */
#include "platform/accesibilidad/accesibilidad.hpp"

#include <gtest/gtest.h>

namespace platform::accesibilidad {
namespace {

Actualizacion una() {
  Actualizacion a;
  Nodo n;
  n.rol = Rol::Window;
  n.agregar(Accion::Click);
  a.nodos.emplace_back(1, n);
  return a;
}

TEST(Accesibilidad, NullAdapterNeverBuilds) {
  AdaptadorNulo a;
  bool llamado = false;
  EXPECT_FALSE(a.actualizar_si_activo([&] {
    llamado = true;
    return una();
  }));
  EXPECT_FALSE(llamado);
}

TEST(Accesibilidad, RecorderBuildsOnlyWhileActiveAndInjectsRequests) {
  AdaptadorGrabador a;
  int activaciones = 0, bajas = 0;
  std::vector<Peticion> pedidas;
  a.conectar({[&] { ++activaciones; }, [&](const Peticion& p) { pedidas.push_back(p); },
              [&] { ++bajas; }});
  int construidos = 0;
  auto construir = [&] {
    ++construidos;
    return una();
  };
  // Before `activar` the update is refused and `construidos` stays at 0, which is why the later
  // check expects exactly 1.
  EXPECT_FALSE(a.actualizar_si_activo(construir));
  a.activar();
  EXPECT_EQ(activaciones, 1);
  EXPECT_TRUE(a.actualizar_si_activo(construir));
  EXPECT_EQ(construidos, 1);
  ASSERT_TRUE(a.ultima());
  EXPECT_TRUE(a.ultima()->nodos[0].second.soporta(Accion::Click));
  EXPECT_FALSE(a.ultima()->nodos[0].second.soporta(Accion::Focus));
  // The target 1000 is in no tree built here: the request reaches the handler without being
  // matched against the nodes.
  a.pedir_accion({1000, Accion::Click, std::nullopt});
  ASSERT_EQ(pedidas.size(), 1u);
  EXPECT_EQ(pedidas[0].destino, 1000u);
  a.desactivar();
  EXPECT_EQ(bajas, 1);
  EXPECT_FALSE(a.actualizar_si_activo(construir));
  EXPECT_EQ(a.actualizaciones().size(), 1u);
}

}  // namespace
}  // namespace platform::accesibilidad
