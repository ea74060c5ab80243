// The far end of the two-process port tests: one PortsTest component,
// its object reference printed as "IOR=<ior>", driven by commands on stdin.
//   write <n>        writes samples 0..n-1 on "out", prints "wrote <ok-count>"
//   image <w> <h> [<seed>]  writes one CameraImage (fillImage) on "imageOut",
//                    prints "image <0|1>"
//   read             prints "got <sec> <nsec> <data0>" per sample on "in", then "read-done"
//   readimage        prints "imagein <w> <h> <checksum>" or "imagein none"
//   quit
#include "PortsTestComponent.h"

#include <iostream>
#include <sstream>
#include <string>

int main()
{
  try {
    quillon::ManagerGuard guard;
    RTC::Manager* manager = qtest::startManager(guard);
    RTC::RTObject_impl* rtc = manager->createComponent("PortsTest");
    if (rtc == nullptr) {
      std::cerr << "cannot create PortsTest" << std::endl;
      return 1;
    }
    auto* comp = dynamic_cast<qtest::PortsTestComponent*>(rtc);
    CORBA::String_var ior = manager->getORB()->object_to_string(rtc->getObjRef());
    std::cout << "IOR=" << ior.in() << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream words(line);
      std::string command;
      words >> command;
      if (command == "write") {
        int n = 0;
        words >> n;
        int ok = 0;
        for (int i = 0; i < n; ++i) {
          RTC::TimedDoubleSeq sample = qtest::makeSample(i);
          if (comp->out.write(sample)) ++ok;
        }
        std::cout << "wrote " << ok << std::endl;
      } else if (command == "image") {
        int w = 0, h = 0, seed = 0;
        words >> w >> h >> seed;
        RTC::CameraImage image;
        qtest::fillImage(image, w, h, seed);
        std::cout << "image " << (comp->imageOut.write(image) ? 1 : 0) << std::endl;
      } else if (command == "read") {
        while (comp->in.isNew()) {
          comp->in.read();
          std::cout << "got " << comp->inValue.tm.sec << " " << comp->inValue.tm.nsec << " "
                    << comp->inValue.data[0] << std::endl;
        }
        std::cout << "read-done" << std::endl;
      } else if (command == "readimage") {
        if (comp->imageIn.isNew() && comp->imageIn.read()) {
          std::cout << "imagein " << comp->imageInValue.width << " " << comp->imageInValue.height
                    << " " << qtest::checksum(comp->imageInValue) << std::endl;
        } else {
          std::cout << "imagein none" << std::endl;
        }
      } else if (command == "quit") {
        break;
      }
    }
    guard.shutdown();
  } catch (const CORBA::Exception& e) {
    std::cerr << "CORBA exception " << e._name() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}
